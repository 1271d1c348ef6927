// The LTE layer's parameters. The modem link and its state machine are not
// part of this build: the link state stays disconnected.
#include "lte_handle.h"

#include <mutex>

#include "netif_addr.h"
#include "network_text.h"
#include "utils_log.h"

namespace {

struct LteLayer {
  int32_t enable = 0;
  int32_t mode = 0;
  lte_all_param live{};
  char name[32] = {};
  network_lte_info status{};
};

std::mutex s_mutex;
LteLayer s_lte;

}  // namespace

int lte_handle_init() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte = LteLayer{};
  s_lte.live.state = E_NETWORK_STATE_DISCONNECTED;
  network::text_set(s_lte.name, "usb0");
  return 0;
}

int lte_handle_start() { return 0; }
int lte_handle_stop() { return 0; }
int lte_handle_uninit() { return lte_handle_init(); }

int lte_param_all_get(lte_all_param *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  netif_ipaddr_get(s_lte.name, s_lte.live.ip);
  netif_macaddr_get(s_lte.name, s_lte.live.mac);
  netif_mask_get(s_lte.name, s_lte.live.mask);
  *out = s_lte.live;
  return 0;
}

int lte_param_enable_set(int enable) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte.enable = enable;
  return 0;
}

int lte_param_get_state() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_lte.live.state;
}

int lte_param_dev_name_set(const char *name) {
  std::lock_guard<std::mutex> lock(s_mutex);
  network::text_set(s_lte.name, name != nullptr && name[0] != '\0' ? name : "usb0");
  return 0;
}

int lte_param_get_mode() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_lte.mode;
}

int lte_param_set_mode(int mode) {
  if (mode > E_NETWORK_MODE_MAX) LOG_E("val is out of range !");
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte.mode = mode;
  return 0;
}

int lte_handle_param_get(network_lte_info *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  *out = s_lte.status;
  return 0;
}

int lte_handle_sim_switch(int) { return 0; }
