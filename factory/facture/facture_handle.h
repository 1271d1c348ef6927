#pragma once
// The facture module's command handlers (each gives 0).
#include "facture_module.h"

int facture_handle_init();
int facture_handle_uninit();
int facture_handle_start();
int facture_handle_stop();
int facture_handle_param_set(const FactureParam *param);
int facture_handle_param_get(FactureParam *param);
int facture_handle_reset();
