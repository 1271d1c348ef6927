#pragma once
// The handle layer between the network module and the three link layers
// (wired, Wi-Fi, LTE): one record with the whole network state, parameter
// reads and writes by type number passed to the right link, three sets of
// callback slots, and the "network_main" thread that picks the uplink (wired,
// LTE or Wi-Fi station) and reports mode and link-state changes.
#include <cstdint>

#include "network_cmd.h"

inline constexpr int NETWORK_CB_SLOTS = 5;

// The whole network state (get type 2, set type 1).
struct network_all_param {
  int32_t type;  // uplink type bits
  int32_t state;
  int32_t mode;
  char ssid[64];  // Wi-Fi station
  char pwd[64];
  char apip[32];  // access point
  char apssid[64];
  char appwd[64];
  char wired_ip[32];
  char wired_mac[32];
  char wired_mask[32];
  char wired_name[32];
  char wifi_ip[32];
  char wifi_mac[32];
  char wifi_mask[32];
  char wifi_name[32];
  char lte_ip[32];
  char lte_mac[32];
  char lte_mask[32];
  char lte_name[32];
  network_smartlink_cb smartlink[NETWORK_CB_SLOTS];  // copy of the Wi-Fi layer's slots
  network_state_cb state_cb[NETWORK_CB_SLOTS];
  network_mode_cb mode_cb[NETWORK_CB_SLOTS];
};
static_assert(sizeof(void *) != 4 || sizeof(network_all_param) == 744);

// Types of network_param_get.
enum : int {
  NETWORK_GET_ALL = 2,
  NETWORK_GET_STATE = 5,
  NETWORK_GET_MODE = 7,
  NETWORK_GET_STA_INFO = 9,
  NETWORK_GET_AP_INFO = 11,
  NETWORK_GET_WIFI_LIST = 18,
  NETWORK_GET_LTE_INFO = 19,
  NETWORK_GET_WIFI_SIGNAL = 20,
};

// Types of network_param_set.
enum : int {
  NETWORK_SET_ALL = 1,
  NETWORK_SET_TYPE = 3,
  NETWORK_SET_MODE = 6,
  NETWORK_SET_STA_INFO = 8,
  NETWORK_SET_AP_INFO = 10,
  NETWORK_SET_SMARTLINK_ADD = 12,
  NETWORK_SET_SMARTLINK_DEL = 13,
  NETWORK_SET_STATE_CB_ADD = 14,
  NETWORK_SET_STATE_CB_DEL = 15,
  NETWORK_SET_MODE_CB_ADD = 16,
  NETWORK_SET_MODE_CB_DEL = 17,
  NETWORK_SET_LTE_SIM = 21,
};

// Zeroes the layer, keeps the type bits and prepares the link layers they
// name (an unnamed wired link has its interface taken down). 0.
int network_handle_init(int type);
// Starts the named link layers and "network_main". 0, or -1.
int network_handle_start();
// Stops the LTE, Wi-Fi and wired layers (by type bits) and ends "network_main". 0.
int network_handle_stop();
// Uninitialises the LTE, Wi-Fi and wired layers (by type bits). 0.
int network_handle_uninit();

// Reads by type into out; *size (when not NULL) gets the bytes written for
// the types that say so. 0, or -1 ("unknow type:%d" for an unknown type).
int network_param_get(int type, void *out, int *size);
// Writes by type from in (for the callback types the callback pointer itself).
// 0, or -1 ("unknow type:%d" for an unknown type).
int network_param_set(int type, void *in, int size);

// What "network_main" carries from one cycle to the next.
struct network_main_memory {
  int prev_wired = -1;
  int prev_mode = 0;
  int reported = 0;
  int counter = 0;
};
// One cycle of the uplink selection; the thread runs it every 0.5 s.
void network_main_cycle(network_main_memory &memory);
