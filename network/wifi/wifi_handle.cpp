// The Wi-Fi layer's parameters. Its threads, workers and system programs are
// not part of this build: the link state stays disconnected.
#include "wifi_handle.h"

#include <cstring>
#include <mutex>

#include "netif_addr.h"
#include "network_text.h"
#include "utils_log.h"

namespace {

// Guards s_param. It is not recursive, so a function holding it must not call another one here
// that locks it.
std::mutex s_mutex;
wifi_all_param s_param;

bool mode_in_range(int mode) {
  if (mode > E_NETWORK_MODE_MAX) {
    LOG_E("val is out of range !");
    return false;
  }
  return true;
}

}  // namespace

int wifi_handle_init() {
  std::lock_guard<std::mutex> lock(s_mutex);
  // Also empties the smartlink slots and resets enable and mode, so callbacks must be registered
  // after this call.
  s_param = wifi_all_param{};
  s_param.state = E_NETWORK_STATE_DISCONNECTED;
  network::text_set(s_param.name, "wlan0");
  return 0;
}

int wifi_handle_start() { return 0; }
int wifi_handle_stop() { return 0; }
int wifi_handle_uninit() { return 0; }

int wifi_param_all_get(wifi_all_param *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // The live texts are read into s_param itself, under the lock, so the copy handed out pairs them
  // with the settings of the same moment. Other callers wait while the interface is queried.
  netif_ipaddr_get(s_param.name, s_param.ip);
  netif_macaddr_get(s_param.name, s_param.mac);
  netif_mask_get(s_param.name, s_param.mask);
  *out = s_param;
  return 0;
}

int wifi_param_all_set(const wifi_all_param *in) {
  if (in == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // enable, state and the live address texts of the input are not taken over; the layer keeps its
  // own.
  s_param.mode = in->mode;
  network::text_set(s_param.ssid, in->ssid);
  network::text_set(s_param.pwd, in->pwd);
  network::text_set(s_param.apip, in->apip);
  network::text_set(s_param.apssid, in->apssid);
  network::text_set(s_param.appwd, in->appwd);
  // The two arms differ in array size, so both decay to a pointer and the pointer overload of
  // text_set is chosen; it reads at most 31 characters.
  network::text_set(s_param.name, network::text_len(in->name) > 0 ? in->name : "wlan0");
  // Replaces the whole slot table. A caller that fills a record from scratch instead of starting
  // from wifi_param_all_get drops the registered callbacks.
  std::memcpy(s_param.smartlink, in->smartlink, sizeof s_param.smartlink);
  return 0;
}

int wifi_param_set_mode(int mode) {
  mode_in_range(mode);
  std::lock_guard<std::mutex> lock(s_mutex);
  s_param.mode = mode;
  return 0;
}

int wifi_param_get_mode() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_param.mode;
}

int wifi_param_set_enable(int enable) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_param.enable = enable;
  return 0;
}

int wifi_param_get_state() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_param.state;
}

int wifi_param_get_sta_info(network_wifi_info *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // Only ssid and pwd are written; the caller's ip stays as it was.
  network::text_set(out->ssid, s_param.ssid);
  network::text_set(out->pwd, s_param.pwd);
  return 0;
}

int wifi_param_set_sta_info(const network_wifi_info *in) {
  if (in == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  network::text_set(s_param.ssid, in->ssid);
  network::text_set(s_param.pwd, in->pwd);
  return 0;
}

int wifi_param_get_ap_info(network_wifi_info *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // The record's ssid and pwd here stand for apssid and appwd, kept apart from the station's pair.
  network::text_set(out->ip, s_param.apip);
  network::text_set(out->ssid, s_param.apssid);
  network::text_set(out->pwd, s_param.appwd);
  return 0;
}

int wifi_param_set_ap_info(const network_wifi_info *in) {
  if (in == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  network::text_set(s_param.apip, in->ip);
  network::text_set(s_param.apssid, in->ssid);
  network::text_set(s_param.appwd, in->pwd);
  return 0;
}

int wifi_param_smartlink_callback_reg(network_smartlink_cb cb) {
  if (cb == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // The duplicate check covers all slots before one is filled, because removal leaves gaps: with
  // an empty first slot and cb in the second, a single pass would store cb twice.
  for (network_smartlink_cb slot : s_param.smartlink)
    if (slot == cb) return -1;
  for (network_smartlink_cb &slot : s_param.smartlink) {
    if (slot == nullptr) {
      slot = cb;
      return 0;
    }
  }
  return -1;
}

// A pointer that is not registered, or null, changes nothing and still gives 0.
int wifi_param_smartlink_callback_unreg(network_smartlink_cb cb) {
  std::lock_guard<std::mutex> lock(s_mutex);
  for (network_smartlink_cb &slot : s_param.smartlink)
    if (slot == cb) slot = nullptr;
  return 0;
}

int wifi_param_wifi_list_get(network_wifi_list *) { return -1; }
int wifi_param_wifi_signal_get(int *) { return -1; }
