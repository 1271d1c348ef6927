/*
 * Brings the device modules up and down by sending life-cycle commands over the SDK bus. Each
 * phase is a table of steps that run_phase sends in order through the life-cycle gate, stopping at
 * the first failure. The command tables must be registered before any phase runs, and INIT comes
 * before START. STOP and UNINIT go through the modules in the reverse of the INIT order, which is
 * not the reverse of the START order.
 */
#include "sdk_start.h"

#include <chrono>
#include <memory>
#include <thread>

#include "lifecycle_gate.h"
#include "module_entries.h"
#include "sdk_cmd.h"
#include "utils_log.h"

namespace {

using std::chrono::milliseconds;

// One life-cycle command of a phase; pause_after waits once it succeeded.
struct Step {
  int code;
  const char *name;
  void *argument;
  milliseconds pause_after;
};

// Sends the steps in order, each through the life-cycle gate (no step runs
// once the process's termination has begun); the first negative result is
// logged under the name of the phase function and ends the phase with that
// result.
template <size_t N>
int run_phase(const char *phase, const Step (&steps)[N]) {
  for (const Step &step : steps) {
    int ret = 0;
    // The result comes back through the captured ret, because the gate's callback returns nothing.
    camd::lifecycle_step(step.name, [&] { ret = SDK_Cmd_Impl(step.code, step.argument); });
    if (ret < 0) {
      // The phase name is passed in, since __func__ would give run_phase here for every phase.
      utils_log_print(LOG_LEVEL_ERROR, "[%s][%04d]SDK_Cmd_Impl: %s Error, ERRCODE: %d", phase, __LINE__, step.name,
                      ret);
      return ret;
    }
    // The pause lies outside the gate, so a termination that begins meanwhile need not wait for
    // it.
    if (step.pause_after.count() > 0) std::this_thread::sleep_for(step.pause_after);
  }
  return 0;
}

constexpr milliseconds kNoPause{0};
constexpr milliseconds kPause{500};

}  // namespace

int sdk_globle_prerare() {
  system_cmd_register();
  camera_cmd_register();
  network_cmd_register();
  alarm_cmd_register();
  facture_cmd_register();
  return 0;
}

int ipc_sdk_module_init(capset *caps, app_dev_info *dev) {
  if (caps == nullptr || dev == nullptr) return -1;
  int ret = run_phase(__func__, {Step{SDK_CMD_ALARM_INIT, "SDK_CMD_ALARM_INIT", nullptr, kNoPause}});
  if (ret < 0) return ret;

  // The system module gets its own heap copy, freed whatever INIT returns.
  auto system_arg = std::make_unique<SystemInitArg>();
  // Both parts are copied by value, so what the system module changes in its argument does not
  // reach the start-up record. The copy is gone once INIT returns, so the module must not keep the
  // pointer.
  system_arg->system_capset = caps->system_capset;
  system_arg->dev_info = *dev;
  ret = run_phase(__func__, {Step{SDK_CMD_SYSTEM_INIT, "SDK_CMD_SYSTEM_INIT", system_arg.get(), kNoPause}});
  system_arg.reset();
  if (ret < 0) return ret;

  // These steps carry pointers into caps itself, not copies. The caller's record must therefore
  // outlive any use the modules make of it; camd_start keeps its record static.
  const Step rest[] = {
      {SDK_CMD_NETWORK_INIT, "SDK_CMD_NETWORK_INIT", &caps->network_capset, kNoPause},
      {SDK_CMD_CAMERA_INIT, "SDK_CMD_CAMERA_INIT", &caps->camera_capset, kNoPause},
      {SDK_CMD_FACTURE_INIT, "SDK_CMD_FACTURE_INIT", nullptr, kNoPause},
  };
  return run_phase(__func__, rest);
}

int ipc_sdk_mudule_start() {
  const Step steps[] = {
      {SDK_CMD_ALARM_START, "SDK_CMD_ALARM_START", nullptr, kNoPause},
      {SDK_CMD_NETWORK_START, "SDK_CMD_NETWORK_START", nullptr, kNoPause},
      {SDK_CMD_CAMERA_START, "SDK_CMD_CAMERA_START", nullptr, kPause},
      {SDK_CMD_SYSTEM_START, "SDK_CMD_SYSTEM_START", nullptr, kPause},
      {SDK_CMD_FACTURE_START, "SDK_CMD_FACTURE_START", nullptr, kNoPause},
  };
  // The module's own code is flattened here: a camera result of -5 is logged as -5 but returned as
  // -1, and SYSTEM and FACTURE are then not started. When all succeed the phase sleeps 1 s in
  // total.
  return run_phase(__func__, steps) < 0 ? -1 : 0;
}

int ipc_sdk_mudule_stop() {
  const Step steps[] = {
      {SDK_CMD_FACTURE_STOP, "SDK_CMD_FACTURE_STOP", nullptr, kNoPause},
      {SDK_CMD_CAMERA_STOP, "SDK_CMD_CAMERA_STOP", nullptr, kPause},
      {SDK_CMD_NETWORK_STOP, "SDK_CMD_NETWORK_STOP", nullptr, kNoPause},
      {SDK_CMD_SYSTEM_STOP, "SDK_CMD_SYSTEM_STOP", nullptr, kNoPause},
      {SDK_CMD_ALARM_STOP, "SDK_CMD_ALARM_STOP", nullptr, kPause},
  };
  return run_phase(__func__, steps) < 0 ? -1 : 0;
}

int ipc_sdk_module_uninit() {
  const Step steps[] = {
      {SDK_CMD_FACTURE_UNINIT, "SDK_CMD_FACTURE_UNINIT", nullptr, kNoPause},
      {SDK_CMD_CAMERA_UNINIT, "SDK_CMD_CAMERA_UNINIT", nullptr, kNoPause},
      {SDK_CMD_NETWORK_UNINIT, "SDK_CMD_NETWORK_UNINIT", nullptr, kNoPause},
      {SDK_CMD_SYSTEM_UNINIT, "SDK_CMD_SYSTEM_UNINIT", nullptr, kNoPause},
      {SDK_CMD_ALARM_UNINIT, "SDK_CMD_ALARM_UNINIT", nullptr, kNoPause},
  };
  return run_phase(__func__, steps) < 0 ? -1 : 0;
}

// The uninit phase runs even when the stop phase broke off. If CAMERA fails to stop, NETWORK,
// SYSTEM and ALARM get no STOP, yet UNINIT is still sent, beginning with FACTURE.
int ipc_sdk_module_exit() {
  ipc_sdk_mudule_stop();
  ipc_sdk_module_uninit();
  return 0;
}

int hux_ipc_sdk_init(app_start_param *record) {
  sdk_globle_prerare();
  // A null record skips the INIT phase only; the START commands are still sent.
  if (record != nullptr) ipc_sdk_module_init(&record->capset, &record->dev_info);
  ipc_sdk_mudule_start();
  LOG_W("hux_ipc_sdk_init  end");
  return 0;
}
