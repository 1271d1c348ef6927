// The handle layer: the whole-state record, reads and writes by type, the
// callback slots and the uplink selection of "network_main".
#include "network_handle.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "lte_handle.h"
#include "network_text.h"
#include "stop_thread.h"
#include "utils_log.h"
#include "wifi_handle.h"
#include "wired_handle.h"

namespace {

constexpr int kCycleMs = 500;

// Guards the record: its callback slots (adding, removing, the copies the
// thread calls) and its other fields. Recursive: a state callback is first
// called while its registration holds the lock, and may read the record.
std::recursive_mutex s_mutex;
network_all_param s_param;
// Set while "network_main" itself changes the mode.
std::atomic<bool> s_force{false};
camd::StopThread s_thread;

int type_bits() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  return s_param.type;
}

bool has(int bits, int bit) { return (bits & bit) != 0; }

int wired_state() {
  int state = 0;
  wire_param_connect_state_get(&state);
  return state;
}

// Type set: the type bits and the enables of the three links.
void apply_type(int bits) {
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    s_param.type = bits;
  }
  wifi_param_set_enable(has(bits, E_NETWORK_TYPE_WIFI) ? 1 : 0);
  wired_param_enable_set(has(bits, E_NETWORK_TYPE_WIRED) ? 1 : 0);
  lte_param_enable_set(has(bits, E_NETWORK_TYPE_LTE) ? 1 : 0);
}

// Refuses with -1 while the wired link is connected. network_main_cycle raises s_force around its
// own call, because it switches to wired mode just when that link is already connected and would
// otherwise be refused.
int mode_set(int mode) {
  if (wired_state() == E_NETWORK_STATE_CONNECTED && !s_force) {
    LOG_E("set wifi mode error, now is wired network!!");
    return -1;
  }
  lte_param_set_mode(mode);
  wifi_param_set_mode(mode);
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  s_param.mode = mode;
  return 0;
}

// Asks the link itself instead of the record, so the answer can be ahead of what the state
// callbacks were told. Any mode other than wired and LTE falls to Wi-Fi.
int state_get() {
  switch (wifi_param_get_mode()) {
    case E_NETWORK_MODE_WIRED:
      return wired_state();
    case E_NETWORK_MODE_LTE:
      return lte_param_get_state();
    default:
      return wifi_param_get_state();
  }
}

// Collects from the three links before taking the lock, then refreshes the record and copies it
// out. Type bits, interface names and the state and mode callback slots come out as the record
// holds them.
void all_get(network_all_param *out) {
  wifi_all_param wifi{};
  wifi_param_all_get(&wifi);
  wired_all_param wired{};
  wired_param_all_get(&wired);
  lte_all_param lte{};
  lte_param_all_get(&lte);

  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  network_all_param &p = s_param;
  p.mode = wifi.mode;
  network::text_set(p.ssid, wifi.ssid);
  network::text_set(p.pwd, wifi.pwd);
  network::text_set(p.apip, wifi.apip);
  network::text_set(p.apssid, wifi.apssid);
  network::text_set(p.appwd, wifi.appwd);
  std::memcpy(p.smartlink, wifi.smartlink, sizeof p.smartlink);
  network::text_set(p.wifi_ip, wifi.ip);
  network::text_set(p.wifi_mac, wifi.mac);
  network::text_set(p.wifi_mask, wifi.mask);
  network::text_set(p.wired_ip, wired.ip);
  network::text_set(p.wired_mac, wired.mac);
  network::text_set(p.wired_mask, wired.mask);
  network::text_set(p.lte_ip, lte.ip);
  network::text_set(p.lte_mac, lte.mac);
  network::text_set(p.lte_mask, lte.mask);
  if (p.mode == E_NETWORK_MODE_WIRED) {
    p.state = wired.state;
  } else if (has(p.type, E_NETWORK_TYPE_WIFI)) {
    p.state = wifi.state;
  } else if (has(p.type, E_NETWORK_TYPE_LTE)) {
    p.state = lte.state;
  }
  *out = p;
}

// Replaces the whole record, callback slots included, so registrations last only if in carries
// them, as a record filled by NETWORK_GET_ALL does.
void all_set(const network_all_param *in) {
  network_all_param copy = *in;
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    s_param = copy;
  }
  wifi_all_param wifi{};
  wifi.mode = copy.mode;
  network::text_set(wifi.ssid, copy.ssid);
  network::text_set(wifi.pwd, copy.pwd);
  network::text_set(wifi.apip, copy.apip);
  network::text_set(wifi.apssid, copy.apssid);
  network::text_set(wifi.appwd, copy.appwd);
  network::text_set(wifi.name, copy.wifi_name);
  std::memcpy(wifi.smartlink, copy.smartlink, sizeof wifi.smartlink);
  wifi_param_all_set(&wifi);
  apply_type(copy.type);
  char name[32];
  network::text_set(name, copy.wired_name);
  wired_param_dev_name_set(name);
  network::text_set(name, copy.lte_name);
  lte_param_dev_name_set(name);
}

// Call it with s_mutex held and cb not null, since null would match a free slot and be refused.
// All slots are searched before one is filled, because a free slot can lie ahead of the duplicate:
// with {null, A, ...}, adding A again gives -1. Five taken slots also give -1.
template <typename Cb>
int slot_add(Cb (&slots)[NETWORK_CB_SLOTS], Cb cb) {
  for (Cb slot : slots)
    if (slot == cb) return -1;
  for (Cb &slot : slots) {
    if (slot == nullptr) {
      slot = cb;
      return 0;
    }
  }
  return -1;
}

// Call it with s_mutex held. Removing a callback that was not registered is no error.
template <typename Cb>
int slot_del(Cb (&slots)[NETWORK_CB_SLOTS], Cb cb) {
  for (Cb &slot : slots)
    if (slot == cb) slot = nullptr;
  return 0;
}

int state_cb_add(network_state_cb cb) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  if (cb == nullptr) return 0;
  if (slot_add(s_param.state_cb, cb) != 0) return -1;
  // The new callback hears the current state without waiting for a change; right after
  // network_handle_init that is still 0.
  cb(s_param.state);
  return 0;
}

int mode_cb_add(network_mode_cb cb) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  if (cb == nullptr) return 0;
  return slot_add(s_param.mode_cb, cb);
}

// The value of in is itself the callback, not the address of one. Copying its bytes avoids a cast
// between object and function pointers, and needs a callback pointer no larger than a void
// pointer.
template <typename Cb>
Cb cb_from(void *in) {
  Cb cb = nullptr;
  std::memcpy(&cb, &in, sizeof cb);
  return cb;
}

void network_main_loop() {
  network_main_memory memory;
  while (!s_thread.stopping()) {
    network_main_cycle(memory);
    if (!s_thread.sleep_ms(kCycleMs)) break;
  }
}

}  // namespace

void network_main_cycle(network_main_memory &m) {
  const int bits = type_bits();
  const int wired = wired_state();
  // prev_wired starts at -1, so the first cycle selects an uplink without waiting for a cable
  // change. Later only a change of the wired state triggers a new selection.
  if (wired != m.prev_wired) s_force = true;
  m.prev_wired = wired;
  if (s_force) {
    // Order of choice: a connected wired link, then LTE if its type bit is set, then Wi-Fi
    // station, even when no bit is set.
    int mode = E_NETWORK_MODE_WIFI_STA;
    if (wired == E_NETWORK_STATE_CONNECTED) {
      mode = E_NETWORK_MODE_WIRED;
      LOG_I("change to wired network !!!");
    } else if (has(bits, E_NETWORK_TYPE_LTE)) {
      mode = E_NETWORK_MODE_LTE;
      LOG_I("change to lte network !!!");
    } else {
      LOG_I("change to wifi network !!!");
    }
    network_param_set(NETWORK_SET_MODE, &mode, sizeof mode);
    s_force = false;
  }

  int mode = 0;
  {
    // The link's mode getter runs with s_mutex held, so this lock comes before the LTE layer's
    // mutex; taking them the other way round could deadlock.
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    // Outside wired mode the link's own mode is taken over, so a change made directly in that
    // layer also reaches the mode callbacks.
    if (s_param.mode != E_NETWORK_MODE_WIRED)
      s_param.mode = has(bits, E_NETWORK_TYPE_LTE) ? lte_param_get_mode() : wifi_param_get_mode();
    mode = s_param.mode;
  }
  // The callbacks are called from copies without s_mutex held, so a slow one does not block the
  // record. One removed after the copy can still be called in this cycle.
  network_mode_cb mode_cbs[NETWORK_CB_SLOTS] = {};
  network_state_cb state_cbs[NETWORK_CB_SLOTS] = {};
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    std::memcpy(mode_cbs, s_param.mode_cb, sizeof mode_cbs);
    std::memcpy(state_cbs, s_param.state_cb, sizeof state_cbs);
  }
  if (mode != m.prev_mode) {
    for (network_mode_cb cb : mode_cbs)
      if (cb != nullptr) cb(mode);
  }
  m.prev_mode = mode;

  int state = 0;
  if (mode == E_NETWORK_MODE_WIRED) {
    state = wired;
  } else {
    state = has(bits, E_NETWORK_TYPE_LTE) ? lte_param_get_state() : wifi_param_get_state();
  }
  if (state == 0) state = E_NETWORK_STATE_DISCONNECTED;
  {
    // The record takes the new state at once, while the callbacks wait for the count below.
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    s_param.state = state;
  }
  // A state is reported in the third cycle that finds it different from the last one reported: the
  // counter goes from 0 to 1 to 2, and the cycle that meets 2 reports and resets it. With 500 ms
  // between cycles, a lasting change is reported about 1 s after it was first seen.
  if (state != m.reported) {
    if (m.counter == 2) {
      m.reported = state;
      for (network_state_cb cb : state_cbs)
        if (cb != nullptr) cb(state);
      m.counter = 0;
    } else {
      m.counter++;
    }
  }
}

int network_handle_init(int type) {
  {
    std::lock_guard<std::recursive_mutex> lock(s_mutex);
    // Clears the callback slots too, so callbacks have to be registered after this call.
    s_param = network_all_param{};
    s_param.type = type;
  }
  s_force = false;
  if (has(type, E_NETWORK_TYPE_WIRED)) {
    LOG_W("init wired net");
    wired_handle_init();
  } else {
    LOG_I("disable wired net");
    wired_disable();
  }
  if (has(type, E_NETWORK_TYPE_WIFI)) {
    LOG_W("init wifi net");
    wifi_handle_init();
  }
  if (has(type, E_NETWORK_TYPE_LTE)) {
    LOG_W("init lte net");
    lte_handle_init();
  }
  return 0;
}

int network_handle_start() {
  const int bits = type_bits();
  if (has(bits, E_NETWORK_TYPE_WIRED)) wired_handle_start();
  if (has(bits, E_NETWORK_TYPE_WIFI)) wifi_handle_start();
  if (has(bits, E_NETWORK_TYPE_LTE)) lte_handle_start();
  // Started after the links, so the first cycle asks layers whose start has already been called.
  if (!s_thread.start("network_main", network_main_loop)) {
    std::printf("pthread_create network_main_loop error\n");
    return -1;
  }
  return 0;
}

int network_handle_stop() {
  const int bits = type_bits();
  if (has(bits, E_NETWORK_TYPE_LTE)) lte_handle_stop();
  if (has(bits, E_NETWORK_TYPE_WIFI)) wifi_handle_stop();
  if (has(bits, E_NETWORK_TYPE_WIRED)) wired_handle_stop();
  // Ended last, so cycles can still run and report changes while the links go down.
  s_thread.stop();
  return 0;
}

int network_handle_uninit() {
  const int bits = type_bits();
  if (has(bits, E_NETWORK_TYPE_LTE)) lte_handle_uninit();
  if (has(bits, E_NETWORK_TYPE_WIFI)) wifi_handle_uninit();
  if (has(bits, E_NETWORK_TYPE_WIRED)) wired_handle_uninit();
  return 0;
}

// out must point to the struct or integer that belongs to type; its size is not checked here. The
// mode is read from the Wi-Fi layer, not from the record.
int network_param_get(int type, void *out, int *size) {
  if (out == nullptr) return -1;
  switch (type) {
    case NETWORK_GET_ALL:
      all_get(static_cast<network_all_param *>(out));
      return 0;
    case NETWORK_GET_STATE:
      *static_cast<int32_t *>(out) = state_get();
      return 0;
    case NETWORK_GET_MODE:
      *static_cast<int32_t *>(out) = wifi_param_get_mode();
      return 0;
    case NETWORK_GET_STA_INFO:
      return wifi_param_get_sta_info(static_cast<network_wifi_info *>(out));
    case NETWORK_GET_AP_INFO:
      // The one type that fills *size, whether or not the read succeeds.
      if (size != nullptr) *size = sizeof(network_wifi_info);
      return wifi_param_get_ap_info(static_cast<network_wifi_info *>(out));
    case NETWORK_GET_WIFI_LIST:
      return wifi_param_wifi_list_get(static_cast<network_wifi_list *>(out));
    case NETWORK_GET_LTE_INFO:
      return lte_handle_param_get(static_cast<network_lte_info *>(out));
    case NETWORK_GET_WIFI_SIGNAL:
      return wifi_param_wifi_signal_get(static_cast<int *>(out));
    default:
      LOG_E("unknow type:%d", type);
      return -1;
  }
}

// size is not looked at, so in must match type. Adding a null state or mode callback does nothing
// and gives 0.
int network_param_set(int type, void *in, int size) {
  switch (type) {
    case NETWORK_SET_ALL:
      if (in == nullptr) return -1;
      all_set(static_cast<const network_all_param *>(in));
      return 0;
    case NETWORK_SET_TYPE:
      if (in == nullptr) return -1;
      apply_type(*static_cast<const int32_t *>(in));
      return 0;
    case NETWORK_SET_MODE:
      if (in == nullptr) return -1;
      return mode_set(*static_cast<const int32_t *>(in));
    case NETWORK_SET_STA_INFO:
      return wifi_param_set_sta_info(static_cast<const network_wifi_info *>(in));
    case NETWORK_SET_AP_INFO:
      return wifi_param_set_ap_info(static_cast<const network_wifi_info *>(in));
    case NETWORK_SET_SMARTLINK_ADD:
      return wifi_param_smartlink_callback_reg(cb_from<network_smartlink_cb>(in));
    case NETWORK_SET_SMARTLINK_DEL:
      return wifi_param_smartlink_callback_unreg(cb_from<network_smartlink_cb>(in));
    case NETWORK_SET_STATE_CB_ADD:
      return state_cb_add(cb_from<network_state_cb>(in));
    case NETWORK_SET_STATE_CB_DEL: {
      std::lock_guard<std::recursive_mutex> lock(s_mutex);
      return slot_del(s_param.state_cb, cb_from<network_state_cb>(in));
    }
    case NETWORK_SET_MODE_CB_ADD:
      return mode_cb_add(cb_from<network_mode_cb>(in));
    case NETWORK_SET_MODE_CB_DEL: {
      std::lock_guard<std::recursive_mutex> lock(s_mutex);
      return slot_del(s_param.mode_cb, cb_from<network_mode_cb>(in));
    }
    case NETWORK_SET_LTE_SIM:
      if (in == nullptr) return -1;
      return lte_handle_sim_switch(static_cast<const network_lte_sim_info *>(in)->sim_switch);
    default:
      LOG_E("unknow type:%d", type);
      return -1;
  }
}
