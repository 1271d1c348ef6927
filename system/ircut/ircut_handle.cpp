// Life cycle, state and the alarm subscriber of the day/night service.
#include "ircut_handle.h"

#include <cstdio>

#include "alarm_event.h"
#include "ircut_internal.h"
#include "utils_log.h"

namespace {

// Runs the life cycle of the day/night thread, reports its state and reacts to alarms, all on one
// shared IrcutHandle. ircut_handle_init comes first: it creates the mutex and keeps the caller's
// settings pointer, not a copy, so that structure must outlive the service. Start subscribes to
// alarms and launches ircut_switch_loop, stop undoes both, and uninit also deletes the mutex.
constexpr const char *kSubscriber = "ircut";
// Alarms stamped before 2020-01-01 come from a clock that was never set.
constexpr uint32_t kClockSetAfter = 1577836800;

// On the alarm bus thread: at night in infrared mode with the alarm light, an
// alarm of the configured types turns the white light on and the filter to day
// for the light's on-time (the "ircut" thread ends it).
void ircut_alarm_msgtocbs(int filter, int type, uint32_t time, int value) {
  IrcutHandle &h = ircut_handle();
  // Start subscribes before it checks the settings, so an alarm can arrive when neither exists.
  if (h.param == nullptr || h.mutex == nullptr) return;
  const SystemIrcutParam p = ircut_settings(h);
  // The type is tested as a bit mask: type 4 passes an alarm_mode of 6 but not one of 3.
  if ((static_cast<uint32_t>(type) & p.alarm_mode) == 0 || time <= kClockSetAfter) return;
  cmtx_hold lock(h.mutex);
  // Updated for each accepted alarm, even when the light is already on and the branch below is
  // skipped.
  h.alarm_start = time;
  LOG_T("alarm_start: %u", time);
  if (p.color_mode == kColorInfraredAlarm && h.ircut_state == kIrcutNight && h.alarm_flag == kAlarmIdle) {
    LOG_W("Auto night vision,md alarm-->>open full color");
    ircut_light_set(h, 1);
    if (h.ircut_state != kIrcutDay) ircut_filter_set(h, kIrcutDay);
    h.alarm_flag = kAlarmLightOn;
  }
}

alarm_cb_info subscription() {
  alarm_cb_info info{ALARM_FILTER_ALL, ircut_alarm_msgtocbs, {}};
  std::snprintf(info.name, sizeof info.name, "%s", kSubscriber);
  return info;
}

}  // namespace

IrcutHandle &ircut_handle() {
  static IrcutHandle h;
  return h;
}

int ircut_handle_init(SystemIrcutParam *param) {
  IrcutHandle &h = ircut_handle();
  // The thread is stopped first so that it does not run while its state is being reset.
  h.thread.stop();
  h.adc_state = kIrcutNone;
  h.ircut_state = kIrcutNone;
  h.reflect_light_state = 0;
  h.alarm_start = 0;
  h.alarm_flag = kAlarmIdle;
  h.light = sdk_gpio_state{E_SDK_GPIO_LIGHT_FRONT, 0};
  // Cleared before the check, so after an init with null a start returns -1.
  h.param = nullptr;
  if (param == nullptr) return -1;
  h.param = param;
  // A repeated init keeps the existing mutex.
  if (h.mutex == nullptr) h.mutex = cmtx_create();
  return 0;
}

int ircut_handle_start() {
  IrcutHandle &h = ircut_handle();
  alarm_cb_info info = subscription();
  const int rc = SDK_Cmd_Impl(SDK_CMD_ALARM_CB_REGISTER, &info);
  // A failed subscription is only logged; the thread still starts.
  if (rc < 0) LOG_E("SDK_Cmd_Impl: SDK_CMD_ALARM_CB_REGISTER Error, ERRCODE: %d", rc);
  if (h.thread.started()) {
    LOG_W("ircut_switch_loop already start");
    return 0;
  }
  if (h.param == nullptr || !h.thread.start("ircut", [&h] { ircut_switch_loop(h); })) {
    LOG_E("pthread_create ircut_switch_loop error");
    return -1;
  }
  return 0;
}

int ircut_handle_stop() {
  IrcutHandle &h = ircut_handle();
  alarm_cb_info info = subscription();
  const int rc = SDK_Cmd_Impl(SDK_CMD_ALARM_CB_UNREGISTER, &info);
  if (rc < 0) LOG_E("SDK_Cmd_Impl: SDK_CMD_ALARM_CB_UNREGISTER Error, ERRCODE: %d", rc);
  h.thread.stop();
  return 0;
}

int ircut_handle_uninit() {
  IrcutHandle &h = ircut_handle();
  // The alarm callback locks the mutex, so the subscription is removed before the mutex is
  // deleted.
  ircut_handle_stop();
  cmtx_delete(h.mutex);
  h.mutex = nullptr;
  return 0;
}

int ircut_handle_state_get(SystemIrcutState *state) {
  if (state == nullptr) return -1;
  IrcutHandle &h = ircut_handle();
  // kIrcutNone, the state after init, is reported as not night.
  state->night = h.ircut_state == kIrcutNight ? 1 : 0;
  state->alarm_light = h.alarm_flag == kAlarmLightOn ? 1 : 0;
  state->full_color = 0;
  if (h.param != nullptr) {
    const SystemIrcutParam p = ircut_settings(h);
    // This looks at adc_state, not at the filter position in ircut_state.
    if (ircut_automatic(p.mode) &&
        (h.reflect_light_state == 1 || (h.adc_state == kIrcutNight && p.color_mode == kColorFull))) {
      state->full_color = 1;
    }
  }
  return 0;
}

int ircut_handle_color_night_state_get(int *on) {
  if (on == nullptr) return -1;
  IrcutHandle &h = ircut_handle();
  *on = 0;
  if (h.param == nullptr) return 0;
  const SystemIrcutParam p = ircut_settings(h);
  if (!ircut_automatic(p.mode)) return 0;
  // Unlike full_color in ircut_handle_state_get, this counts the alarm light and ignores
  // reflect_light_state.
  if (h.alarm_flag == kAlarmLightOn || (h.adc_state == kIrcutNight && p.color_mode == kColorFull)) *on = 1;
  return 0;
}
