#pragma once
// Module bring-up over the SDK command bus, in the fixed order of the board.
#include "start_param.h"

// Registers the five module command tables: system, camera, network, alarm,
// facture. 0.
int sdk_globle_prerare();
// Registers the tables, initialises and starts the modules, logs
// "hux_ipc_sdk_init  end" (WARN). The phases' results are not looked at: 0.
int hux_ipc_sdk_init(app_start_param *record);
// INIT of ALARM, SYSTEM, NETWORK, CAMERA, FACTURE, each given its part of the
// start-up record; the first negative result is logged and ends the phase.
// Returns 0, or that negative result.
int ipc_sdk_module_init(capset *caps, app_dev_info *dev);
// START of ALARM, NETWORK, CAMERA, (500 ms), SYSTEM, (500 ms), FACTURE; the
// first negative result is logged and ends the phase with -1. 0 otherwise.
int ipc_sdk_mudule_start();
// STOP of FACTURE, CAMERA, (500 ms), NETWORK, SYSTEM, ALARM, (500 ms). The
// first failure is logged and ends the phase (-1); 0 otherwise.
int ipc_sdk_mudule_stop();
// UNINIT of FACTURE, CAMERA, NETWORK, SYSTEM, ALARM; the first failure is
// logged and ends the phase (-1); 0 otherwise.
int ipc_sdk_module_uninit();
// Stop phase, then uninit phase. 0.
int ipc_sdk_module_exit();
