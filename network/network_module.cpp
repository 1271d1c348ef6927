// The network module: network_param and network.json, the module's life cycle,
// its parameter reads and writes by type and the callbacks it gives the handle
// layer.
#include "network_module.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "device_root.h"
#include "network_handle.h"
#include "network_param.h"
#include "network_ping.h"
#include "network_text.h"
#include "utils_log.h"
#include "wifi_handle.h"

namespace {

struct NetworkModule {
  int connect_state;  // last value given to the state callback
  network_param param;
};

// Guards the record: the bus callers, "network_main" (state and mode
// callbacks) and the Wi-Fi layer's smartlink worker all write it. Recursive: a
// state callback runs on the registering thread during INIT.
std::recursive_mutex s_mutex;
NetworkModule s_network_module;

using Lock = std::lock_guard<std::recursive_mutex>;

void save_locked() { network_param_save(&s_network_module.param); }

// The capability set wins over the stored type, enables and DHCP client; the
// file is saved only when one of them changed.
void network_module_capset_check(const network_capset *caps) {
  if (caps == nullptr) return;
  network_param &p = s_network_module.param;
  const network_param before = p;
  p.type = caps->type;
  p.wlan.enable = (caps->type & E_NETWORK_TYPE_WIFI) != 0 ? 1 : 0;
  p.lan.enable = (caps->type & E_NETWORK_TYPE_WIRED) != 0 ? 1 : 0;
  p.lte.enable = (caps->type & E_NETWORK_TYPE_LTE) != 0 ? 1 : 0;
  p.net_tools = caps->net_tools;
  if (p.type != before.type || p.wlan.enable != before.wlan.enable || p.lan.enable != before.lan.enable ||
      p.lte.enable != before.lte.enable || p.net_tools != before.net_tools) {
    save_locked();
  }
}

// The handle record as INIT hands it down: mode, credentials, access-point
// settings, interface names and type from network_param.
void handle_record_set() {
  network_all_param h{};
  network_param_get(2, &h, nullptr);
  {
    Lock lock(s_mutex);
    const network_param &p = s_network_module.param;
    h.mode = p.wlan.mode;
    network::text_set(h.ssid, p.wlan.ssid);
    network::text_set(h.pwd, p.wlan.pwd);
    network::text_set(h.apip, p.wlan.apip);
    network::text_set(h.apssid, p.wlan.apssid);
    network::text_set(h.appwd, p.wlan.appwd);
    network::text_set(h.wired_name, p.lan.name);
    network::text_set(h.wifi_name, p.wlan.name);
    network::text_set(h.lte_name, p.lte.name);
    h.type = p.type;
  }
  network_param_set(1, &h, sizeof h);
}

template <typename Cb>
void* cb_arg(Cb cb) {
  void *arg = nullptr;
  std::memcpy(&arg, &cb, sizeof cb);
  return arg;
}

// The link reported for a mode: 0 wired, 2 Wi-Fi, 3 LTE, 1 none.
int32_t base_info_type(int mode) {
  switch (mode) {
    case E_NETWORK_MODE_WIRED:
      return 0;
    case E_NETWORK_MODE_WIFI_STA:
    case E_NETWORK_MODE_IDLE:
    case E_NETWORK_MODE_SMARTLINK:
      return 2;
    case E_NETWORK_MODE_LTE:
      return 3;
    default:
      return 1;
  }
}

// Copies a link's live address and mask, or those of a link that is not
// enabled.
template <size_t N>
void live_address(int enable, char (&ip)[N], char (&mask)[N], const char (&live_ip)[N], const char (&live_mask)[N]) {
  network::text_set(ip, enable == 1 ? live_ip : NETWORK_NO_IP);
  network::text_set(mask, enable == 1 ? live_mask : NETWORK_NO_IP);
}

// Copies a link's live texts, or those of a link that is not enabled.
template <size_t N>
void live_texts(int enable, char (&ip)[N], char (&mac)[N], char (&mask)[N], const char (&live_ip)[N],
                const char (&live_mac)[N], const char (&live_mask)[N]) {
  live_address(enable, ip, mask, live_ip, live_mask);
  network::text_set(mac, enable == 1 ? live_mac : NETWORK_NO_MAC);
}

// Brings the stored addresses and masks (the MAC texts stay as they were set)
// in step with the live interfaces, saving network.json when one changed.
void addresses_refresh() {
  network_all_param h{};
  network_param_get(2, &h, nullptr);
  Lock lock(s_mutex);
  network_param &p = s_network_module.param;
  const network_param before = p;
  live_address(p.wlan.enable, p.wlan.ip, p.wlan.mask, h.wifi_ip, h.wifi_mask);
  live_address(p.lan.enable, p.lan.ip, p.lan.mask, h.wired_ip, h.wired_mask);
  live_address(p.lte.enable, p.lte.ip, p.lte.mask, h.lte_ip, h.lte_mask);
  if (std::memcmp(&before, &p, sizeof p) != 0) save_locked();
}

void base_info_fill(network_base_info *out) {
  // Asked by those who tell the camera's addresses to others (the recorder's
  // and the factory tool's discovery): the addresses as they are now.
  addresses_refresh();
  Lock lock(s_mutex);
  const network_param &p = s_network_module.param;
  *out = network_base_info{};
  out->type = base_info_type(p.wlan.mode);
  network::text_set(out->lan_ip, p.lan.ip);
  network::text_set(out->lan_mac, p.lan.mac);
  network::text_set(out->lan_mask, p.lan.mask);
  network::text_set(out->wlan_ip, p.wlan.ip);
  network::text_set(out->wlan_mac, p.wlan.mac);
  network::text_set(out->wlan_mask, p.wlan.mask);
  network::text_set(out->lte_ip, p.lte.ip);
  network::text_set(out->lte_mac, p.lte.mac);
  network::text_set(out->lte_mask, p.lte.mask);
}

int sta_info_set(const network_wifi_info *in) {
  if (in == nullptr || network_param_set(8, const_cast<network_wifi_info *>(in), sizeof *in) != 0) return -1;
  Lock lock(s_mutex);
  network::text_set(s_network_module.param.wlan.ssid, in->ssid);
  network::text_set(s_network_module.param.wlan.pwd, in->pwd);
  save_locked();
  return 0;
}

int ap_info_set(const network_wifi_info *in) {
  if (in == nullptr || network_param_set(10, const_cast<network_wifi_info *>(in), sizeof *in) != 0) return -1;
  Lock lock(s_mutex);
  network::text_set(s_network_module.param.wlan.apip, in->ip);
  network::text_set(s_network_module.param.wlan.apssid, in->ssid);
  network::text_set(s_network_module.param.wlan.appwd, in->pwd);
  save_locked();
  return 0;
}

int line_mac_set(const network_base_info *in) {
  if (in == nullptr) return -1;
  Lock lock(s_mutex);
  network::text_set(s_network_module.param.lan.mac, in->lan_mac);
  save_locked();
  return 0;
}

int sim_info_set(network_lte_sim_info *in) {
  if (in == nullptr) return -1;
  Lock lock(s_mutex);
  network_lte_sim_info &sim = s_network_module.param.lte.sim;
  if (in->sim_switch != sim.sim_switch) {
    sim.sim_switch = in->sim_switch;
    network_param_set(21, in, sizeof *in);
  }
  network::text_set(sim.operator1, in->operator1);
  network::text_set(sim.operator2, in->operator2);
  network::text_set(sim.iccid1, in->iccid1);
  network::text_set(sim.cnum1, in->cnum1);
  network::text_set(sim.iccid2, in->iccid2);
  network::text_set(sim.cnum2, in->cnum2);
  network::text_set(sim.imei, in->imei);
  save_locked();
  return 0;
}

// A getter's answer, copied out only when the read succeeded.
template <typename T>
int copy_out(int ret, const T &value, void *out) {
  if (ret == 0) std::memcpy(out, &value, sizeof value);
  return ret;
}

}  // namespace

int network_module_init(const network_capset *caps) {
  {
    Lock lock(s_mutex);
    s_network_module = NetworkModule{};
    network_param_init(&s_network_module.param);
    network_module_capset_check(caps);
    s_network_module.connect_state = -1;
  }
  network_handle_init(network_module_param_copy().type);
  handle_record_set();
  network_param_set(14, cb_arg(&network_connect_state_callback), 0);
  network_param_set(16, cb_arg(&network_mode_state_callback), 0);
  network_param_set(12, cb_arg(&network_smart_result_callback), 0);
  network_module_dev_info_update();
  return 0;
}

int network_module_start() { return network_handle_start(); }

int network_module_stop() { return network_handle_stop(); }

int network_module_uninit() {
  network_module_stop();
  return network_handle_uninit();
}

int network_module_reset() {
  LOG_I("network_module_reset");
  // The factory file network.json.default stays: without it the factory
  // settings would be lost for good.
  for (const char *path : {NETWORK_PARAM_FILE, NETWORK_PARAM_FILE_BCK}) unlink(camd::root_path(path).c_str());
  return 0;
}

void network_module_dev_info_update() {
  network_all_param h{};
  network_param_get(2, &h, nullptr);
  Lock lock(s_mutex);
  network_param &p = s_network_module.param;
  live_texts(p.wlan.enable, p.wlan.ip, p.wlan.mac, p.wlan.mask, h.wifi_ip, h.wifi_mac, h.wifi_mask);
  live_texts(p.lan.enable, p.lan.ip, p.lan.mac, p.lan.mask, h.wired_ip, h.wired_mac, h.wired_mask);
  live_texts(p.lte.enable, p.lte.ip, p.lte.mac, p.lte.mask, h.lte_ip, h.lte_mac, h.lte_mask);
  LOG_W("wifi ip: %s , mac: %s , mask: %s", p.wlan.ip, p.wlan.mac, p.wlan.mask);
  LOG_W("wired ip: %s , mac: %s , mask: %s", p.lan.ip, p.lan.mac, p.lan.mask);
  LOG_W("lte ip: %s , mac: %s , mask: %s", p.lte.ip, p.lte.mac, p.lte.mask);
  save_locked();
}

void network_connect_state_callback(int state) {
  LOG_W("state_callback : state --> %d", state);
  {
    Lock lock(s_mutex);
    s_network_module.connect_state = state;
  }
  if (state == E_NETWORK_STATE_CONNECTED) network_module_dev_info_update();
}

void network_mode_state_callback(int mode) {
  LOG_W("mode_callback : mode--> %d", mode);
  {
    Lock lock(s_mutex);
    s_network_module.param.wlan.mode = mode;
  }
  // A new uplink may already be connected (the cable winning over a connected
  // station): the link state then stays 3 and is not reported again, so the
  // stored addresses and the mode are brought in step here.
  network_module_dev_info_update();
}

void network_smart_result_callback(const char *ssid, const char *psk, int result) {
  LOG_I("ret ============== %d", result);
  network_all_param h{};
  network_param_get(2, &h, nullptr);
  if (result == 0 && !wifi_param_sta_info_usable(ssid, psk)) {
    // Credentials the station would refuse never replace working ones: the
    // camera goes back to its station as after a time-out.
    LOG_E("smart_result refused: the station cannot use it");
    result = -1;
  }
  if (result == 0) {
    network::text_set(h.ssid, ssid);
    network::text_set(h.pwd, psk);
    LOG_I("smart_result : %s", h.ssid);
  }
  h.mode = E_NETWORK_MODE_WIFI_STA;
  network_param_set(1, &h, sizeof h);
  if (result == 0) {
    // Kept like credentials set over the bus, with the station mode they are
    // joined in: otherwise the next start would go back to the old network,
    // or into smart-config again.
    Lock lock(s_mutex);
    network::text_set(s_network_module.param.wlan.ssid, h.ssid);
    network::text_set(s_network_module.param.wlan.pwd, h.pwd);
    s_network_module.param.wlan.mode = h.mode;
    save_locked();
  }
}

network_param network_module_param_copy() {
  Lock lock(s_mutex);
  return s_network_module.param;
}

int network_module_connect_state() {
  Lock lock(s_mutex);
  return s_network_module.connect_state;
}

int network_module_param_get(int type, void *out) {
  if (out == nullptr) return -1;
  switch (type) {
    case NETWORK_MODULE_GET_BASE_INFO:
      base_info_fill(static_cast<network_base_info *>(out));
      return 0;
    case NETWORK_MODULE_GET_TYPE: {
      const int32_t bits = network_module_param_copy().type;
      LOG_I("s_network_module.param.type ---> %d", bits);
      return copy_out(0, bits, out);
    }
    case NETWORK_MODULE_GET_STATE:
    case NETWORK_MODULE_GET_MODE: {
      int32_t value = 0;
      const int ret = network_param_get(type == NETWORK_MODULE_GET_STATE ? 5 : 7, &value, nullptr);
      return copy_out(ret, value, out);
    }
    case NETWORK_MODULE_GET_WIFI_LIST:
      return network_param_get(18, out, nullptr);
    case NETWORK_MODULE_GET_STA_INFO: {
      network_wifi_info info{};
      if (network_param_get(9, &info, nullptr) != 0) return -1;
      auto *dst = static_cast<network_wifi_info *>(out);
      network::text_set(dst->ssid, info.ssid);
      network::text_set(dst->pwd, info.pwd);
      return 0;
    }
    case NETWORK_MODULE_GET_AP_INFO: {
      network_wifi_info info{};
      return copy_out(network_param_get(11, &info, nullptr), info, out);
    }
    case NETWORK_MODULE_GET_NET_TOOLS:
      return copy_out(0, static_cast<int32_t>(network_module_param_copy().net_tools), out);
    case NETWORK_MODULE_GET_LTE_INFO: {
      network_lte_info info{};
      return copy_out(network_param_get(19, &info, nullptr), info, out);
    }
    case NETWORK_MODULE_GET_WIFI_SIGNAL: {
      int dbm = 0;
      // The reading first: the copy must see the value it wrote.
      const int ret = network_param_get(20, &dbm, nullptr);
      return copy_out(ret, static_cast<int32_t>(dbm), out);
    }
    case NETWORK_MODULE_GET_PING:
      return network_ping_rate_get(static_cast<network_ping_stat *>(out));
    case NETWORK_MODULE_GET_SIM_INFO:
      return copy_out(0, network_module_param_copy().lte.sim, out);
    default:
      return -1;
  }
}

int network_module_param_set(int type, void *in) {
  switch (type) {
    case NETWORK_MODULE_SET_TYPE:
      return network_param_set(3, in, sizeof(int32_t));
    case NETWORK_MODULE_SET_MODE:
      return network_param_set(6, in, sizeof(int32_t));
    case NETWORK_MODULE_SET_SMARTLINK_CB:
      return network_param_set(12, in, 0);
    case NETWORK_MODULE_SET_STATE_CB:
      return network_param_set(14, in, 0);
    case NETWORK_MODULE_SET_STA_INFO:
      return sta_info_set(static_cast<const network_wifi_info *>(in));
    case NETWORK_MODULE_SET_AP_INFO:
      return ap_info_set(static_cast<const network_wifi_info *>(in));
    case NETWORK_MODULE_SET_LINE_MAC:
      return line_mac_set(static_cast<const network_base_info *>(in));
    case NETWORK_MODULE_SET_SIM_INFO:
      return sim_info_set(static_cast<network_lte_sim_info *>(in));
    default:
      return 0;
  }
}
