// The facture module's handlers: facture.json and the gate that runs the
// three services (discovery, command server, firmware receiver).
#include "facture_handle.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "device_root.h"
#include "discovery.h"
#include "factory_text.h"
#include "upgrade.h"
#include "utils_log.h"

namespace {

// The module state, cleared at every INIT.
struct FactureState {
  FactureRestartCb restart_cb;
  FactureConfig config;
};

// s_mutex orders the life-cycle commands, which start and join the services'
// threads. s_values guards the state alone: PARAM_GET and the restart callback
// are called from those threads (discovery decomposes the identity, a tool
// connection asks for the restart), so they must never wait for s_mutex.
std::mutex s_mutex;
std::mutex s_values;
FactureState s_state;
// Whether the services were initialised and started. Kept apart from the state
// that INIT clears, so an INIT over a running service first takes it down
// (its threads and ports would otherwise be lost).
bool s_services_init = false;
bool s_services_started = false;

bool enabled() { return s_state.config.conf.enable == 1; }

void services_start() {
  if (!s_services_init || s_services_started) return;
  facture_DiscoveryStart();
  facture_TlibStart();
  facture_UpgradeStart();
  s_services_started = true;
}

void services_stop() {
  if (!s_services_started) return;
  facture_UpgradeStop();
  facture_TlibStop();
  facture_DiscoveryStop();
  s_services_started = false;
}

void services_uninit() {
  services_stop();
  if (!s_services_init) return;
  facture_DiscoveryExit();
  facture_TlibExit();
  facture_UpgradeExit();
  s_services_init = false;
}

void init_locked() {
  services_uninit();
  {
    std::lock_guard<std::mutex> lock(s_values);
    std::memset(&s_state, 0, sizeof s_state);
    facture_param_init(&s_state.config);
  }
  if (enabled()) {
    LOG_W("open facture tool server");
    facture_DiscoveryInit(&s_state.config.conf.search_conf);
    facture_TlibInit();
    facture_UpgradeInit();
    s_services_init = true;
  } else {
    LOG_W("close facture tool server");
  }
}

}  // namespace

int facture_handle_init() {
  std::lock_guard<std::mutex> lock(s_mutex);
  init_locked();
  return 0;
}

int facture_handle_uninit() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (enabled()) services_uninit();
  return 0;
}

int facture_handle_start() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (enabled()) services_start();
  return 0;
}

int facture_handle_stop() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (enabled()) services_stop();
  return 0;
}

int facture_handle_param_set(const FactureParam *param) {
  if (param == nullptr) return 0;
  std::lock_guard<std::mutex> lock(s_mutex);
  FactureRestartCb cb = param->restart_cb;
  if (param->enable != s_state.config.conf.enable) {
    // A running service ends before the value changes, whatever the new value.
    services_uninit();
    {
      std::lock_guard<std::mutex> values(s_values);
      s_state.config.conf.enable = param->enable;
      facture_param_save(&s_state.config);
    }
    if (param->enable != 0) {
      init_locked();  // reloads facture.json, which now holds the new value
      if (enabled()) services_start();
    }
  }
  std::lock_guard<std::mutex> values(s_values);
  s_state.restart_cb = cb;
  char pattern[sizeof param->uid_sscanf_param + 1] = {};
  std::memcpy(pattern, param->uid_sscanf_param, sizeof param->uid_sscanf_param);
  if (std::strcmp(pattern, s_state.config.conf.uid_sscanf_param) != 0) {
    factory::text_put(s_state.config.conf.uid_sscanf_param, pattern);
    facture_param_save(&s_state.config);
  }
  return 0;
}

int facture_handle_param_get(FactureParam *param) {
  if (param == nullptr) return 0;
  std::lock_guard<std::mutex> lock(s_values);
  param->enable = s_state.config.conf.enable;
  factory::text_put(param->uid_sscanf_param, s_state.config.conf.uid_sscanf_param);
  param->restart_cb = s_state.restart_cb;
  return 0;
}

int facture_handle_reset() {
  LOG_I("facture_handle_reset");
  // The three files by name: nothing else in the folder is touched.
  for (const char *path : {FACTURE_PARAM_FILE, FACTURE_PARAM_FILE_BCK, FACTURE_PARAM_FILE_DEFAULT})
    ::unlink(camd::root_path(path).c_str());
  return 0;
}

int facture_handle_restart_callback(void *argument) {
  FactureRestartCb cb;
  {
    std::lock_guard<std::mutex> lock(s_values);
    cb = s_state.restart_cb;
  }
  if (cb == nullptr) {
    LOG_E("restart_callback is NULL");
    return 0;
  }
  cb(argument);
  return 0;
}
