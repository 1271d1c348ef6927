#pragma once
// The Wi-Fi layer as the handle layer reaches it: its parameters (mode,
// credentials, access-point settings, interface name, smartlink slots), its
// link state and its scan and signal queries. Once started, its "wifi_main"
// thread turns the mode into running programs through one worker at a time
// ("ap", "sta", "smart"; the routines of wifi_utils.h), and its "wifi_check"
// thread derives the link state and asks for a re-apply after 120 s without
// a connection. While the layer is not enabled both threads idle.
#include <cstdint>

#include "network_cmd.h"

inline constexpr int WIFI_SMARTLINK_SLOTS = 5;

struct wifi_all_param {
  int32_t enable;
  int32_t mode;   // a link mode
  int32_t state;  // a link state
  network_smartlink_cb smartlink[WIFI_SMARTLINK_SLOTS];
  char ip[32];  // live address texts
  char mac[32];
  char mask[32];
  char name[32];  // interface
  char ssid[64];  // station
  char pwd[64];
  char apip[32];  // access point
  char apssid[64];
  char appwd[64];
};
static_assert(sizeof(void *) != 4 || sizeof(wifi_all_param) == 448);

// Zeroes the layer; state 1, interface "wlan0". 0.
int wifi_handle_init();
// Starts "wifi_main" and "wifi_check". 0, or -1.
int wifi_handle_start();
// Stops the workers and both threads. 0.
int wifi_handle_stop();
// Nothing. 0.
int wifi_handle_uninit();

// The workers: a start is refused (-1) while the worker runs; a stop sets its
// flag and joins it. The smartlink worker's wait for a result does not look at
// its flag: its stop waits for that routine to end (120 s at most).
int wifi_handle_smart_start();
int wifi_handle_ap_start();
int wifi_handle_sta_start();
int wifi_handle_smart_stop();
int wifi_handle_ap_stop();
int wifi_handle_sta_stop();

// Mode, state, credentials, access-point settings and smartlink slots, and
// the live ip, mac and mask of the interface (empty ip and mask while it has
// no address; a read that fails otherwise keeps the last text). -1 for NULL,
// else 0.
int wifi_param_all_get(wifi_all_param *out);
// Mode, credentials, access-point settings, interface name (empty: "wlan0")
// and smartlink slots in one step. -1 for NULL, else 0.
int wifi_param_all_set(const wifi_all_param *in);
// A value above 7 logs "val is out of range !" and is stored all the same. 0.
int wifi_param_set_mode(int mode);
int wifi_param_get_mode();
int wifi_param_set_enable(int enable);
int wifi_param_get_state();
// ssid and pwd of a network_wifi_info; the setter asks for a re-apply in
// mode 3. -1 for NULL, else 0.
int wifi_param_get_sta_info(network_wifi_info *out);
int wifi_param_set_sta_info(const network_wifi_info *in);
// Station credentials the station can use (the rules of its configuration
// file).
bool wifi_param_sta_info_usable(const char *ssid, const char *pwd);
// ip, ssid and pwd of a network_wifi_info; the setter asks for a re-apply in
// mode 2. -1 for NULL, else 0.
int wifi_param_get_ap_info(network_wifi_info *out);
int wifi_param_set_ap_info(const network_wifi_info *in);
// Five slots: adding NULL, a pointer already there or to full slots is -1;
// removing clears every slot holding the pointer. 0 otherwise.
int wifi_param_smartlink_callback_reg(network_smartlink_cb cb);
int wifi_param_smartlink_callback_unreg(network_smartlink_cb cb);
// The scan list and the signal in dBm. 0, or -1.
int wifi_param_wifi_list_get(network_wifi_list *out);
int wifi_param_wifi_signal_get(int *dbm);
