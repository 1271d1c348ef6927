// The LTE layer as the handle layer reaches it: its parameters, the modem
// status and the start and stop of its thread "lte_main_loop".
#include "lte_handle.h"

#include <atomic>
#include <mutex>

#include "lte_layer.h"
#include "netif_addr.h"
#include "network_text.h"
#include "stop_thread.h"
#include "utils_log.h"

namespace {

// live.ip, mac and mask are refreshed by lte_param_all_get; live.state and status are written
// through the setters in namespace lte.
struct LteLayer {
  int32_t enable = 0;
  int32_t mode = 0;
  lte_all_param live{};
  char name[32] = {};
  network_lte_info status{};
};

// Guards the layer record; the thread's status writes and the bus's reads
// take it for each field.
std::mutex s_mutex;
LteLayer s_lte;
camd::StopThread s_thread;
// The thread runs (it ends on its own when the modem cannot be powered).
std::atomic<bool> s_running{false};

// Goes back to defaults, mode and enable included; the state becomes disconnected instead of the 0
// that a plain clear would leave.
void reset() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte = LteLayer{};
  s_lte.live.state = E_NETWORK_STATE_DISCONNECTED;
  network::text_set(s_lte.name, "usb0");
}

}  // namespace

namespace lte {

int enable() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_lte.enable;
}

int mode() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_lte.mode;
}

// Returns a copy, so the caller's name stays whole when lte_param_dev_name_set rewrites the
// buffer.
std::string ifname() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_lte.name;
}

void set_state(int state) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte.live.state = state;
}

void set_module_state(int v) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte.status.module_state = v;
}

void set_sim_state(int v) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte.status.sim_state = v;
}

void set_dial_state(int v) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte.status.dial_state = v;
}

void set_signal(int dbm) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte.status.signal = dbm;
}

// One lock covers all four values, so lte_handle_param_get does not hand out a mix of two
// measurements.
void set_lte_signal(int rssi, int rsrp, int sinr, int rsrq) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_lte.status.rssi = rssi;
  s_lte.status.rsrp = rsrp;
  s_lte.status.sinr = sinr;
  s_lte.status.rsrq = rsrq;
}

void set_cellid(const char *cellid) {
  std::lock_guard<std::mutex> lock(s_mutex);
  network::text_set(s_lte.status.cellid, cellid);
}

// The loop reaches s_thread through these two, since the object is private to this file.
bool stopping() { return s_thread.stopping(); }
bool pause_ms(int ms) { return s_thread.sleep_ms(ms); }

}  // namespace lte

int lte_handle_init() {
  reset();
  return 0;
}

int lte_handle_start() {
  LOG_W("lte_handle_start");
  if (s_running) {
    LOG_W("lte_handle_start already start");
    return 0;
  }
  s_thread.stop();  // reaps a thread that has ended on its own
  // Set before the thread starts: a loop that ends at once clears the flag, and setting it
  // afterwards would leave it true with no loop running, so later starts would be taken for
  // repeats.
  s_running = true;
  if (!s_thread.start("lte_main_loop", [] {
        lte::main_loop();
        s_running = false;
      })) {
    s_running = false;
    LOG_E("pthread_create wifi_main_loop error");
    return -1;
  }
  return 0;
}

int lte_handle_stop() {
  LOG_W("lte_handle_stop");
  // s_running is not touched here; the thread clears it once main_loop returns.
  s_thread.stop();
  return 0;
}

int lte_handle_uninit() {
  // The stop comes first so that a loop still at work does not write into the cleared record.
  lte_handle_stop();
  reset();
  return 0;
}

int lte_param_all_get(lte_all_param *out) {
  if (out == nullptr) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // The addresses are read from the interface on each call, with the lock held because the name
  // and the live fields are shared.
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
  // A null or empty name selects the default, so the layer is not left without an interface name.
  network::text_set(s_lte.name, name != nullptr && name[0] != '\0' ? name : "usb0");
  return 0;
}

int lte_param_get_mode() { return lte::mode(); }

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
