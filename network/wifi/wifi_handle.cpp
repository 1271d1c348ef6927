// The Wi-Fi layer's life cycle and threads: "wifi_main" switches the
// access-point, station and smartlink workers ("ap", "sta", "smart") on mode
// and credential changes; "wifi_check" derives the link state and asks for a
// reconnect when a connection does not come up within 120 s.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "stop_thread.h"
#include "utils_log.h"
#include "wifi_layer.h"
#include "wifi_utils.h"

namespace {

constexpr int kIdleMs = 500;
constexpr int kAppliedMs = 300;
constexpr int kCheckMs = 500;
// Polls of "wifi_check" without a connection before a reconnect (120 s).
constexpr int kReconnectPolls = 240;

// A one-shot worker: refused while it runs; it forgets itself when its
// routine returns; stopped by its flag and a join.
class Worker {
 public:
  ~Worker() { stop(); }
  bool running() const { return running_; }
  // false when it runs already or no thread can be made.
  bool start(const char *name, std::function<void(const wifi_stop_flag *)> body) {
    std::lock_guard<std::mutex> lock(mu_);
    if (running_) return false;
    if (thread_.joinable()) thread_.join();  // ended by itself
    stop_ = 0;
    running_ = true;
    try {
      thread_ = std::thread([this, name, body = std::move(body)] {
        pthread_setname_np(pthread_self(), name);
        body(&stop_);
        running_ = false;
      });
    } catch (const std::system_error &) {
      running_ = false;
      return false;
    }
    return true;
  }
  void stop() {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = 1;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mu_;
  std::thread thread_;
  wifi_stop_flag stop_{0};
  std::atomic<bool> running_{false};
};

camd::StopThread s_main;
camd::StopThread s_check;
Worker s_smart;
Worker s_ap;
Worker s_sta;

void workers_stop() {
  wifi_handle_smart_stop();
  wifi_handle_ap_stop();
  wifi_handle_sta_stop();
}

// The mode already in force when "wifi_main" starts: the station, when the
// running supplicant serves the configured network.
int applied_at_start() {
  const wifi_all_param p = wifi_layer_params();
  if (p.mode != E_NETWORK_MODE_WIFI_STA || Wifi_status_get(E_NETWORK_MODE_WIFI_STA, p.ssid) != 1) return 0;
  char ssid[NETWORK_SSID_LEN] = {};
  char psk[NETWORK_SSID_LEN] = {};
  wifi_wpa_conf_parse(ssid, psk, sizeof ssid);
  LOG_I("curr connect wifi: ssid->%s", ssid);
  if (std::strcmp(ssid, p.ssid) == 0 && std::strcmp(psk, p.pwd) == 0) {
    LOG_I("the current network is connected");
    return E_NETWORK_MODE_WIFI_STA;
  }
  return 0;
}

void mode_apply(const wifi_all_param &p) {
  workers_stop();
  switch (p.mode) {
    case E_NETWORK_MODE_WIFI_AP:
      wifi_handle_ap_start();
      break;
    case E_NETWORK_MODE_WIFI_STA:
      LOG_I("change to sta ssid:%s", p.ssid);
      wifi_handle_sta_start();
      break;
    case E_NETWORK_MODE_IDLE:
      break;
    case E_NETWORK_MODE_SMARTLINK:
      wifi_handle_smart_start();
      break;
    default:
      wifi_disconnect();
      wifi_killall_proc();
      break;
  }
}

void wifi_main_loop() {
  int applied = applied_at_start();
  while (!s_main.stopping()) {
    if (!wifi_layer_enabled()) {
      if (!s_main.sleep_ms(kIdleMs)) break;
      continue;
    }
    const int mode = wifi_param_get_mode();
    if (mode != applied) wifi_layer_changed_set();
    if (!wifi_layer_changed()) {
      if (!s_main.sleep_ms(kIdleMs)) break;
      continue;
    }
    wifi_all_param p = wifi_layer_params();
    p.mode = mode;
    mode_apply(p);
    wifi_layer_changed_clear();
    applied = mode;
    if (!s_main.sleep_ms(kAppliedMs)) break;
  }
}

void wifi_status_check_loop() {
  int polls = 0;
  while (!s_check.stopping()) {
    if (wifi_layer_enabled()) {
      const wifi_all_param p = wifi_layer_params();
      if (p.mode == E_NETWORK_MODE_WIFI_AP || p.mode == E_NETWORK_MODE_WIFI_STA) {
        const char *ssid = p.mode == E_NETWORK_MODE_WIFI_AP ? p.apssid : p.ssid;
        if (wifi_status_get_func(ssid) == 1) {
          wifi_layer_state_set(E_NETWORK_STATE_CONNECTED);
          polls = 0;
        } else {
          wifi_layer_state_set(E_NETWORK_STATE_CONNECTING);
          if (polls == kReconnectPolls - 1) {
            LOG_W(" out of time ,start reconnect ...");
            wifi_layer_changed_set();
            wifi_layer_state_set(E_NETWORK_STATE_DISCONNECTED);
            polls = 0;
          } else {
            ++polls;
          }
        }
      } else {
        wifi_layer_state_set(E_NETWORK_STATE_DISCONNECTED);
        polls = 0;
      }
    }
    if (!s_check.sleep_ms(kCheckMs)) break;
  }
}

}  // namespace

int wifi_handle_init() {
  wifi_layer_reset();
  return 0;
}

int wifi_handle_start() {
  LOG_I("wifi_handle_start");
  if (!s_main.start("wifi_main", wifi_main_loop)) {
    LOG_E("pthread_create wifi_main_loop error");
    return -1;
  }
  if (!s_check.start("wifi_check", wifi_status_check_loop)) {
    LOG_E("pthread_create wifi_status_check_loop error");
    return -1;
  }
  return 0;
}

int wifi_handle_stop() {
  if (s_main.started()) {
    workers_stop();
    s_main.stop();
  }
  // Joined as well, so that no thread of the layer outlives it.
  s_check.stop();
  return 0;
}

int wifi_handle_uninit() { return 0; }

int wifi_handle_smart_start() {
  const bool ok = s_smart.start("smart", [](const wifi_stop_flag *stop) {
    LOG_D("wifi_handle_smart_cleanup");
    wifi_smart_cleanup();
    const wifi_all_param p = wifi_layer_params();
    wifi_mode_sarmtlink(p.smartlink, WIFI_SMARTLINK_SLOTS, stop);
  });
  if (!ok) {
    if (s_smart.running()) {
      LOG_W("wifi_handle_smart_start out !!!!!!!!");
    } else {
      LOG_E("pthread_create wifi_main_loop error");
    }
    return -1;
  }
  return 0;
}

int wifi_handle_ap_start() {
  const bool ok = s_ap.start("ap", [](const wifi_stop_flag *stop) {
    LOG_D("wifi_handle_ap_cleanup...");
    wifi_killall_proc();
    const wifi_all_param p = wifi_layer_params();
    wifi_mode_ap(p.apssid, p.appwd, p.apip, stop);
  });
  if (!ok) {
    if (s_ap.running()) {
      LOG_D("wifi_handle_ap_start out !!!!!!!!");
    } else {
      LOG_E("pthread_create wifi_main_loop error");
    }
    return -1;
  }
  return 0;
}

int wifi_handle_sta_start() {
  const bool ok = s_sta.start("sta", [](const wifi_stop_flag *stop) {
    LOG_D("wifi_handle_sta_cleanup ...");
    wifi_killall_proc();
    const wifi_all_param p = wifi_layer_params();
    wifi_mode_client(p.ssid, p.pwd, stop);
  });
  if (!ok) {
    if (s_sta.running()) {
      LOG_D("wifi_handle_sta_start out !!!!!!!!");
    } else {
      LOG_E("pthread_create wifi_handle_sta error");
    }
    return -1;
  }
  return 0;
}

int wifi_handle_smart_stop() {
  s_smart.stop();
  return 0;
}

int wifi_handle_ap_stop() {
  s_ap.stop();
  return 0;
}

int wifi_handle_sta_stop() {
  s_sta.stop();
  return 0;
}
