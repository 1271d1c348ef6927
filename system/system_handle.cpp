// Life cycle of the system module: INIT loads system.json and sets the logger
// and the sub-services up, START runs the TF-upgrade check and starts the
// enabled sub-services, STOP and UNINIT take them down again.
#include "system_handle.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "btn_handle.h"
#include "camera_cmd.h"
#include "device_root.h"
#include "exec_cmd.h"
#include "file_utils.h"
#include "flashenv.h"
#include "ircut_handle.h"
#include "ntp_handle.h"
#include "pir_handle.h"
#include "ptz_handle.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "system_param.h"
#include "tfcard_handle.h"
#include "utils_log.h"
#include "watchdog_handle.h"

// Network and facture commands the system module sends (the camera's come
// from its command header).
namespace {
constexpr int SDK_CMD_NETWORK_RESET = 0x219;
constexpr int SDK_CMD_FACTURE_RESET = 0x487;

constexpr const char *kHardwareCode = "R07K22P09V05";
constexpr const char *kVersionPrefix = "051";
constexpr const char *kTfUpgradeFlag = "/mnt/config/tf_upgrade_flag";
constexpr const char *kTfUpgradeSound = "/opt/ipnc/aac/tf_upgrade.aac";

// The one settings record of the module. Sub-services are given pointers into it at init, and the
// pan/tilt control keeps its pointer, so the record has to stay at a fixed address for the whole
// run.
SystemParam s_param{};

// Each device field is read for at most 32 characters, so one that fills its array without a
// terminator is not read past that length. An app_version of "1.2" gives the version "0511.2".
SystemBuildInfo build_info(const SystemInitArg &arg) {
  SystemBuildInfo b{};
  b.wt = arg.system_capset.log_capset.wt;
  b.wlog_level = arg.system_capset.log_capset.wlog_level;
  b.plog_level = arg.system_capset.log_capset.plog_level;
  const app_dev_info &dev = arg.dev_info;
  std::snprintf(b.dev_type, sizeof b.dev_type, "%.32s_%.32s", dev.version_prefix, dev.customer_version);
  std::snprintf(b.model_id, sizeof b.model_id, "%.32s", dev.model_id);
  std::snprintf(b.version, sizeof b.version, "%s%.32s", kVersionPrefix, dev.app_version);
  std::snprintf(b.hardware, sizeof b.hardware, "%s", kHardwareCode);
  return b;
}

// Brings ability_ex and each feature's own enable in line with the board's
// capabilities; a feature whose capability did not change keeps its enable.
// True when anything changed.
bool capability_sync(const system_capset &caps, SystemParam &p) {
  // The references let the loop write straight into p. Each row must pair a capability with the
  // ability and the enable of the same feature.
  struct Feature {
    int32_t cap;
    uint32_t &ability;
    uint32_t &enable;
  } features[] = {
      {caps.button, p.ability_ex.button, p.button.enable}, {caps.ircut, p.ability_ex.ircut, p.ircut.enable},
      {caps.ptz, p.ability_ex.ptz, p.ptz.enable},          {caps.ntp, p.ability_ex.ntp, p.time.ntp.enable},
      {caps.temp, p.ability_ex.temp, p.temp.enable},       {caps.tfcard, p.ability_ex.tfcard, p.tfcard.enable},
      {caps.wdg, p.ability_ex.wdg, p.wdg.enable},          {caps.pir, p.ability_ex.pir, p.pir.enable},
  };
  bool changed = false;
  for (Feature &f : features) {
    const auto cap = static_cast<uint32_t>(f.cap);
    // With a stored ability of 1 and a capability of 1, an enable the user set to 0 stays 0. If
    // the capability goes from 0 to 1, ability and enable both become 1.
    if (f.ability == cap) continue;
    f.ability = cap;
    f.enable = cap;
    changed = true;
  }
  return changed;
}

// Both values must be exactly 1; any other nonzero number counts as off.
bool gated(uint32_t ability, uint32_t enable) { return ability == 1 && enable == 1; }

// A self check homes the motor and returns it to its position: well within
// this on any board. A motor that never reports standing still does not keep
// the camera from starting.
constexpr int kSelfCheckWaitMs = 60000;
constexpr int kSelfCheckPollMs = 100;

// The request clears the done flag before the first poll, so a check that ran earlier cannot be
// mistaken for this one. The "ptz" thread sets the flag again after the motor call returns. With
// 100 ms a poll, the wait gives up after 600 sleeps.
void ptz_start_and_self_check() {
  ptz_handle_start();
  ptz_handle_cmd_set(0, PTZ_CMD_SELF_CHECK, 0, 0, 0, 0, 0, 0, 0);
  for (int waited = 0; ptz_self_check_status_get() != 1; waited += kSelfCheckPollMs) {
    if (waited >= kSelfCheckWaitMs) {
      LOG_E("ptz self check not done after %d ms, starting without it", kSelfCheckWaitMs);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kSelfCheckPollMs));
  }
}

}  // namespace

SystemParam &system_param_record() { return s_param; }

// The order matters: the record must be loaded before its abilities can be compared with the
// board's, and the logger takes its file and levels from the loaded record. The sub-services come
// after the logger, so what they log during init already follows those settings.
int system_handle_init(const SystemInitArg *arg) {
  if (arg == nullptr) return -1;
  system_signal_install();
  std::memset(&s_param, 0, sizeof s_param);
  const SystemInitArg a = *arg;
  std::printf("app_version: %.32s  model_id: %.32s customer_version: %.32s\n", a.dev_info.app_version,
              a.dev_info.model_id, a.dev_info.customer_version);
  const SystemBuildInfo build = build_info(a);
  system_param_init(&s_param, &build);
  // Saved only when a capability changed, so an ordinary start does not rewrite the settings here.
  if (capability_sync(a.system_capset, s_param)) system_param_save(&s_param);
  const SystemLogParam &log = s_param.log;
  utils_log_init(log.file, static_cast<int>(log.plevel), static_cast<int>(log.wlevel), static_cast<int>(log.wt),
                 static_cast<int>(log.max_size));
  ntp_handle_init(&s_param.time);
  btn_handle_init();
  ircut_handle_init(&s_param.ircut);
  ptz_handle_init(&s_param.ptz, system_ptz_param_save);
  watchdog_handle_init(static_cast<int>(s_param.wdg.timeout));
  tfcard_handle_init(s_param.tfcard.tfcard_path);
  pir_handle_init();
  return 0;
}

// Each service needs both the board's ability and the user's enable. Results of the single starts
// are not looked at, so one that fails does not hold back the others.
int system_handle_start() {
  system_handle_tf_upgrade_check();
  const SystemParam &p = s_param;
  if (gated(p.ability_ex.ntp, p.time.ntp.enable)) ntp_handle_start();
  if (gated(p.ability_ex.button, p.button.enable)) btn_handle_start();
  if (gated(p.ability_ex.wdg, p.wdg.enable)) watchdog_handle_start();
  // Blocks until the self check is done or 60 s have passed; the services below start only after
  // that.
  if (gated(p.ability_ex.ptz, p.ptz.enable)) ptz_start_and_self_check();
  if (gated(p.ability_ex.ircut, p.ircut.enable)) ircut_handle_start();
  if (gated(p.ability_ex.tfcard, p.tfcard.enable)) tfcard_handle_start();
  if (gated(p.ability_ex.pir, p.pir.enable)) pir_handle_start();
  return 0;
}

// Exact reverse of the start order. The gates are not tested here, because an enable may have
// changed since the start.
int system_handle_stop() {
  pir_handle_stop();
  tfcard_handle_stop();
  ircut_handle_stop();
  ptz_handle_stop();
  watchdog_handle_stop();
  btn_handle_stop();
  ntp_handle_stop();
  return 0;
}

// The logger goes last, so that the services can still log while they close.
int system_handle_uninit() {
  pir_handle_uninit();
  tfcard_handle_stop();
  watchdog_handle_stop();
  ptz_handle_uninit();
  ircut_handle_uninit();
  btn_handle_uninit();
  ntp_handle_uninit();
  utils_log_uninit();
  return 0;
}

// Compares the version in the flash environment with the one kept in the flag file. Equal means
// this version was already announced; otherwise the flag is rewritten and the sound is played, so
// each new version is announced once. Only a missing version returns -1.
int system_handle_tf_upgrade_check() {
  char version[64] = {};
  const int ret = vd_api_flashenv_read("sdupdatever", version, sizeof version, 0);
  // Only the tool's "sdupdatever:" line is a version; nothing, an error word or
  // another variable is not.
  const char *value = ret >= 1 ? flashenv_value("sdupdatever", version) : nullptr;
  if (value == nullptr) {
    LOG_E("can not get sdupdatever");
    return -1;
  }
  LOG_I("ret:%d sdupdatever:%s", ret, value);
  // Here 0 means that the file exists. A missing or unreadable flag is treated like a different
  // version and goes on to the announcement.
  if (is_file_exist(kTfUpgradeFlag) == 0) {
    char flag[64] = {};
    const int n = exec_cmd_ex("cat /mnt/config/tf_upgrade_flag", flag, sizeof flag);
    if (n < 0) {
      LOG_E("read /mnt/config/tf_upgrade_flag erro");
    } else {
      LOG_I("ret:%d tf_upgrade_flag:%s", n, flag);
      if (std::strcmp(flag, value) == 0) {
        LOG_W("upgrade_flag:%d", 0);
        return 0;
      }
    }
  }
  LOG_W("upgrade_flag:%d", 1);
  if (FILE *f = std::fopen(camd::root_path(kTfUpgradeFlag).c_str(), "w")) {
    // Written without a newline, since the next start compares the file's text with the value as a
    // whole string.
    std::fputs(value, f);
    std::fclose(f);
  }
  // The command argument is a non-const pointer, so the constant path is copied into a local
  // buffer. A failed push is only logged; the flag is already written by then.
  char sound[64];
  std::snprintf(sound, sizeof sound, "%s", kTfUpgradeSound);
  const int r = SDK_Cmd_Impl(SDK_CMD_CAMERA_ADEC_FILE_PUSH, sound);
  if (r < 0) LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_ADEC_FILE_PUSH Error, ERRCODE: %d", r);
  return 0;
}

// The other modules are told to reset first, and their answers are ignored, so the settings file
// is removed in any case. The pattern also takes files whose names continue after "system.json".
// The record in memory is left as it is.
int system_module_reset() {
  SDK_Cmd_Impl(SDK_CMD_CAMERA_RESET, nullptr);
  SDK_Cmd_Impl(SDK_CMD_NETWORK_RESET, nullptr);
  SDK_Cmd_Impl(SDK_CMD_FACTURE_RESET, nullptr);
  LOG_I("system_module_reset");
  exec_cmd("rm -rf /mnt/config/json/system.json*");
  return 0;
}

void all_module_restart() {
  LOG_E("system reboot \n");
  // _exit skips the flushing and the exit handlers of a normal exit, so buffered output of all
  // open streams has to be written out here or it is lost.
  std::fflush(nullptr);
  ::_exit(0);
}
