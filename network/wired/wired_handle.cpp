// The wired layer's state, its life cycle and the link watch of the "wired"
// thread.
#include "wired_handle.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "netif_addr.h"
#include "network_text.h"
#include "prog_run.h"
#include "stop_thread.h"
#include "utils_log.h"

namespace {

constexpr const char *kDefaultName = "eth0";
// Polls with an unchanged received byte count before the DHCP client is
// started again.
constexpr int kStallPolls = 30;
constexpr int kPollMs = 1000;

std::atomic<int> s_enable{0};
std::atomic<int> s_state{E_NETWORK_STATE_DISCONNECTED};
std::mutex s_name_mutex;
char s_name[32] = "eth0";
// The last link value the query saw (-1: none yet).
std::atomic<int> s_last_link{-1};
camd::StopThread s_thread;

std::string name_get() {
  std::lock_guard<std::mutex> lock(s_name_mutex);
  return s_name;
}

// The link bit of the interface: 1 up, 0 down, -1 unreadable. A change is
// logged.
int wired_netlink_status_get(const std::string &name) {
  const int link = netif_link_get(name.c_str());
  if (link >= 0 && link != s_last_link.exchange(link)) LOG_I("%s LINK %s", name.c_str(), link == 1 ? "up" : "down");
  return link;
}

void wired_main_loop() {
  std::string name = name_get();
  bool started = wire_state_get(name.c_str()) == 1;
  int stall = 0;
  int64_t last_bytes = 0;
  while (!s_thread.stopping()) {
    name = name_get();
    if (wired_netlink_status_get(name) == 1) {
      const int64_t bytes = wired_rx_bytes_get(name.c_str());
      if (bytes < 0) {
        LOG_E("!!! NETWORK NO BYTES");
        if (!s_thread.sleep_ms(kPollMs)) break;
        continue;
      }
      if (!started) {
        wired_start();
        s_state = E_NETWORK_STATE_CONNECTING;
      }
      stall = bytes == last_bytes ? stall + 1 : 0;
      last_bytes = bytes;
      if (stall >= kStallPolls) {
        LOG_D("watch ehter restart :%d ,%d ,%d", stall, static_cast<int>(bytes), static_cast<int>(last_bytes));
        wired_cleanup();
        wired_start();
        stall = 0;
        last_bytes = 0;
      }
      started = true;
    } else {
      if (started) wired_cleanup();
      s_state = E_NETWORK_STATE_DISCONNECTED;
      started = false;
    }
    s_state = wire_state_get(name.c_str()) == 1 ? E_NETWORK_STATE_CONNECTED : E_NETWORK_STATE_DISCONNECTED;
    if (!s_thread.sleep_ms(kPollMs)) break;
  }
}

}  // namespace

int wired_handle_init() {
  s_enable = 0;
  s_state = E_NETWORK_STATE_DISCONNECTED;
  s_last_link = -1;
  wired_param_dev_name_set(kDefaultName);
  wired_mac_setup();
  wired_enable();
  return 0;
}

int wired_handle_start() {
  LOG_I("wired_handle_start");
  if (!s_thread.start("wired", wired_main_loop)) {
    LOG_E("pthread_create wired_main_loop error");
    return -1;
  }
  return 0;
}

int wired_handle_stop() {
  s_thread.stop();
  return 0;
}

int wired_handle_uninit() { return 0; }

int wired_param_enable_set(int enable) {
  s_enable = enable;
  if (enable == 0) wired_disable();
  return 0;
}

int wired_param_state_get() { return s_state; }

int wire_param_connect_state_get(int *state) {
  if (state == nullptr) return -1;
  *state = s_state;
  return 0;
}

int wired_param_all_get(wired_all_param *out) {
  if (out == nullptr) return -1;
  const std::string name = name_get();
  out->state = s_state;
  netif_ipaddr_get(name.c_str(), out->ip);
  netif_macaddr_get(name.c_str(), out->mac);
  netif_mask_get(name.c_str(), out->mask);
  return 0;
}

int wired_param_dev_name_set(const char *name) {
  std::lock_guard<std::mutex> lock(s_name_mutex);
  network::text_set(s_name, name != nullptr && name[0] != '\0' ? name : kDefaultName);
  return 0;
}

int wired_enable() {
  const std::string name = name_get();
  LOG_W("wired_enable[%s]", ("ifconfig " + name + " up").c_str());
  return camd::prog_run({"ifconfig", name, "up"}) < 0 ? -1 : 0;
}

int wired_disable() {
  // An empty name cannot occur here: the setter puts "eth0" in its place.
  return camd::prog_run({"ifconfig", name_get(), "down"}) < 0 ? -1 : 0;
}
