#pragma once
// The LTE layer as the handle layer reaches it: its enable flag, mode, link
// state, interface name and live addresses, the modem status, and the thread
// "lte_main_loop" that drives the modem (lte_module.h) while it runs.
#include <cstdint>

#include "network_cmd.h"

struct lte_all_param {
  int32_t state;
  char ip[32];  // live address texts of the LTE interface
  char mac[32];
  char mask[32];
};

// Zeroes status and parameters; state 1, interface "usb0". 0.
int lte_handle_init();
// Starts "lte_main_loop" (0 when it runs already); -1 when it cannot start.
int lte_handle_start();
// Ends the thread after its current step; it powers the modem down. 0.
int lte_handle_stop();
// Stops, then zeroes status and parameters. 0.
int lte_handle_uninit();

// The state and the live ip, mac and mask texts. -1 for NULL, else 0.
int lte_param_all_get(lte_all_param *out);
int lte_param_enable_set(int enable);
int lte_param_get_state();
// Empty or NULL: "usb0". 0.
int lte_param_dev_name_set(const char *name);
int lte_param_get_mode();
// A value above 7 logs "val is out of range !" and is stored all the same. 0.
int lte_param_set_mode(int mode);
// The modem status. -1 for NULL, else 0.
int lte_handle_param_get(network_lte_info *out);
// Does nothing. 0.
int lte_handle_sim_switch(int sim_switch);
