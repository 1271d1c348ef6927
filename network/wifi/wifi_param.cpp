// The Wi-Fi layer's parameters: mode, credentials, access-point settings,
// interface name and smartlink slots, the link state and the changed flag.
#include <net/if.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "netif_addr.h"
#include "network_text.h"
#include "utils_log.h"
#include "wifi_layer.h"
#include "wifi_utils.h"

namespace {

// Used after a reset and whenever wifi_param_all_set is given an empty name, so the layer always
// has an interface to work on.
constexpr const char *kDefaultName = "wlan0";

// Guards the parameters; the flags below are single values read across
// threads.
std::mutex s_mutex;
// The enable, mode and state members of this object are not kept current. The atomics below hold
// those values, and wifi_layer_params puts them into the copy it hands out, so read them there and
// not here.
wifi_all_param s_param;
std::atomic<int> s_enable{0};
std::atomic<int> s_mode{0};
std::atomic<int> s_state{E_NETWORK_STATE_DISCONNECTED};
// Raised by wifi_layer_changed_set, and by the two credential setters when the new values belong
// to the mode in force. It stays up until wifi_layer_changed_clear or a reset.
std::atomic<bool> s_changed{false};

void mode_check(int mode) {
  if (mode > E_NETWORK_MODE_MAX) LOG_E("val is out of range !");
}

}  // namespace

// Blanking the parameters also empties the smartlink slots, so callbacks must be registered again
// afterwards. The default name has to be set after the blanking, which would otherwise wipe it.
void wifi_layer_reset() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_param = wifi_all_param{};
  network::text_set(s_param.name, kDefaultName);
  s_enable = 0;
  s_mode = 0;
  s_state = E_NETWORK_STATE_DISCONNECTED;
  s_changed = false;
}

// Returns a copy, so the caller can work on it without holding the lock and does not see later
// changes.
wifi_all_param wifi_layer_params() {
  std::lock_guard<std::mutex> lock(s_mutex);
  wifi_all_param p = s_param;
  p.enable = s_enable;
  p.mode = s_mode;
  p.state = s_state;
  return p;
}

void wifi_layer_state_set(int state) { s_state = state; }
bool wifi_layer_enabled() { return s_enable.load() != 0; }
void wifi_layer_changed_set() { s_changed = true; }
bool wifi_layer_changed() { return s_changed.load(); }
void wifi_layer_changed_clear() { s_changed = false; }

// Takes s_mutex, which is not recursive: a function here that already holds the lock must read
// s_param.name directly, or it would block on itself.
std::string wifi_dev_name() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_param.name;
}

// Works in three steps: copy the parameters under the lock, query the system without it, then
// store the addresses under the lock again. Setters on other threads are thus not held up by the
// queries.
int wifi_param_all_get(wifi_all_param *out) {
  if (out == nullptr) return -1;
  wifi_all_param p = wifi_layer_params();
  // if_nametoindex returns 0 when no such interface exists. In that case the address stored by an
  // earlier call stays in the result; only an interface that is present without an address gets
  // its text cleared.
  if (netif_ipaddr_get(p.name, p.ip) != 0 && if_nametoindex(p.name) != 0) {
    // The interface is there without an address (cleared when the Wi-Fi is
    // not the uplink, or not joined yet): no address text, so nobody is told
    // one that no interface has any more.
    p.ip[0] = '\0';
    p.mask[0] = '\0';
  }
  netif_macaddr_get(p.name, p.mac);
  netif_mask_get(p.name, p.mask);
  {
    // Only the three queried fields are written back. Storing the whole copy would undo
    // credentials that another thread set during the queries.
    std::lock_guard<std::mutex> lock(s_mutex);
    std::memcpy(s_param.ip, p.ip, sizeof p.ip);
    std::memcpy(s_param.mac, p.mac, sizeof p.mac);
    std::memcpy(s_param.mask, p.mask, sizeof p.mask);
  }
  *out = p;
  return 0;
}

// Leaves the enable value and the link state as they are, and does not raise the changed flag even
// when the credentials differ.
int wifi_param_all_set(const wifi_all_param *in) {
  if (in == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  s_mode = in->mode;
  network::text_set(s_param.ssid, in->ssid);
  network::text_set(s_param.pwd, in->pwd);
  network::text_set(s_param.apip, in->apip);
  network::text_set(s_param.apssid, in->apssid);
  network::text_set(s_param.appwd, in->appwd);
  network::text_set(s_param.name, network::text_len(in->name) > 0 ? in->name : kDefaultName);
  // Replaces the whole slot array, so a callback registered earlier survives only if the caller's
  // structure holds it too.
  std::memcpy(s_param.smartlink, in->smartlink, sizeof s_param.smartlink);
  return 0;
}

int wifi_param_set_mode(int mode) {
  mode_check(mode);
  s_mode = mode;
  return 0;
}

int wifi_param_get_mode() { return s_mode; }

int wifi_param_set_enable(int enable) {
  s_enable = enable;
  return 0;
}

int wifi_param_get_state() { return s_state; }

// Fills ssid and pwd only; the other members of out keep what the caller had in them.
int wifi_param_get_sta_info(network_wifi_info *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  network::text_set(out->ssid, s_param.ssid);
  network::text_set(out->pwd, s_param.pwd);
  return 0;
}

int wifi_param_set_sta_info(const network_wifi_info *in) {
  if (in == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  network::text_set(s_param.ssid, in->ssid);
  network::text_set(s_param.pwd, in->pwd);
  // Station credentials set while another mode is in force are stored without raising the flag,
  // since the running mode does not use them.
  if (s_mode == E_NETWORK_MODE_WIFI_STA) s_changed = true;
  return 0;
}

bool wifi_param_sta_info_usable(const char *ssid, const char *pwd) { return wifi_sta_info_ok(ssid, pwd); }

int wifi_param_get_ap_info(network_wifi_info *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  network::text_set(out->ip, s_param.apip);
  network::text_set(out->ssid, s_param.apssid);
  network::text_set(out->pwd, s_param.appwd);
  return 0;
}

// The ip member carries the access point's own address. As with the station setter, the changed
// flag goes up only when this mode is in force.
int wifi_param_set_ap_info(const network_wifi_info *in) {
  if (in == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  network::text_set(s_param.apip, in->ip);
  network::text_set(s_param.apssid, in->ssid);
  network::text_set(s_param.appwd, in->pwd);
  if (s_mode == E_NETWORK_MODE_WIFI_AP) s_changed = true;
  return 0;
}

int wifi_param_smartlink_callback_reg(network_smartlink_cb cb) {
  if (cb == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // All slots are searched for a duplicate before one is filled, because unregistering leaves
  // gaps. With slots A, empty, B, registering B again must find it in the third slot instead of
  // filling the second.
  for (network_smartlink_cb slot : s_param.smartlink)
    if (slot == cb) return -1;
  for (network_smartlink_cb &slot : s_param.smartlink) {
    if (slot == nullptr) {
      slot = cb;
      return 0;
    }
  }
  // Reached when every slot is taken.
  return -1;
}

// Returns 0 whether or not cb was registered. A null cb matches only empty slots and so changes
// nothing.
int wifi_param_smartlink_callback_unreg(network_smartlink_cb cb) {
  std::lock_guard<std::mutex> lock(s_mutex);
  for (network_smartlink_cb &slot : s_param.smartlink)
    if (slot == cb) slot = nullptr;
  return 0;
}

int wifi_param_wifi_list_get(network_wifi_list *out) { return wifi_list_get(out); }
int wifi_param_wifi_signal_get(int *dbm) { return wifi_signal_get(dbm); }
