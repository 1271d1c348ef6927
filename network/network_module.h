#pragma once
// The network module on the SDK command bus (base 0x200): the camera's IP
// uplink manager as the other modules see it. It owns network_param and
// network.json, answers the bus commands of the other modules, and keeps the
// stored addresses in step with the live interfaces through the mode and state
// callbacks of the handle layer. Other modules reach it only through
// SDK_Cmd_Impl with the codes of network_cmd.h.
#include "network_cmd.h"
#include "capset.h"
#include "network_param_types.h"

// Registers the 26 rows 0x200..0x21B (all but 0x208 and 0x218) with
// network_cmd_impl; 0.
int network_cmd_register();
// The module's single bus handler: the operation's result (0 or -1); -1 for a
// code outside 0x200..0x21B.
int network_cmd_impl(int code, void *argument);

// Types of network_module_param_get.
enum : int {
  NETWORK_MODULE_GET_BASE_INFO = 2,
  NETWORK_MODULE_GET_TYPE = 3,
  NETWORK_MODULE_GET_STATE = 5,
  NETWORK_MODULE_GET_MODE = 7,
  NETWORK_MODULE_GET_WIFI_LIST = 10,
  NETWORK_MODULE_GET_STA_INFO = 12,
  NETWORK_MODULE_GET_AP_INFO = 14,
  NETWORK_MODULE_GET_NET_TOOLS = 16,
  NETWORK_MODULE_GET_LTE_INFO = 17,
  NETWORK_MODULE_GET_WIFI_SIGNAL = 18,
  NETWORK_MODULE_GET_PING = 19,
  NETWORK_MODULE_GET_SIM_INFO = 21,
};

// Types of network_module_param_set.
enum : int {
  NETWORK_MODULE_SET_TYPE = 4,
  NETWORK_MODULE_SET_MODE = 6,
  NETWORK_MODULE_SET_SMARTLINK_CB = 8,
  NETWORK_MODULE_SET_STATE_CB = 9,
  NETWORK_MODULE_SET_STA_INFO = 11,
  NETWORK_MODULE_SET_AP_INFO = 13,
  NETWORK_MODULE_SET_LINE_MAC = 15,
  NETWORK_MODULE_SET_SIM_INFO = 20,
};

// Life cycle. INIT always returns 0, whatever network.json holds.
int network_module_init(const network_capset *caps);
int network_module_uninit();
int network_module_start();
int network_module_stop();
// Removes network.json and its backup (the factory file stays); the record in
// memory is kept, so the next save writes both files again. 0.
int network_module_reset();

// Reads by type into out (copied only on success). 0, or -1 (also for an
// unknown type).
int network_module_param_get(int type, void *out);
// Writes by type. 0 or -1; an unknown type returns 0 without effect.
int network_module_param_set(int type, void *in);

// Copies the live address texts of the handle record into network_param (or
// the texts of a link that is not enabled) and saves network.json.
void network_module_dev_info_update();

// The module's callbacks given to the handle layer at INIT.
void network_connect_state_callback(int state);
void network_mode_state_callback(int mode);
void network_smart_result_callback(const char *ssid, const char *psk, int result);

// A copy of the module's parameter record, and the last state given to the
// state callback (-1 until the first).
network_param network_module_param_copy();
int network_module_connect_state();
