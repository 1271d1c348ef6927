// The main system's operations: life cycle, LED setting, button callback.
#include "main_system.h"

#include <atomic>

#include "main_param.h"
#include "main_system_state.h"
#include "sdk_button.h"
#include "utils_log.h"

namespace camd::main_system {

// Built on the first call, which C++ makes thread-safe, so the operations, the button callback and
// the three loops share one instance.
State &state() {
  static State s;
  return s;
}

// Reads the callback once, so the null test and the call use the same pointer even when
// main_system_btn_register replaces it in between. The callback runs on the caller's thread: the
// one delivering the button report, or btn_check_loop's.
void send_btn_event(int event) {
  if (main_btn_callback cb = state().callback.load()) cb(event, 0);
}

namespace {

// The LED words are written by the APP handlers and read by the LED thread.
int32_t load(int32_t &word) { return std::atomic_ref<int32_t>(word).load(); }
void store(int32_t &word, int32_t value) { std::atomic_ref<int32_t>(word).store(value); }

}  // namespace
}  // namespace camd::main_system

using camd::main_system::state;

// Keeps the pointer, not a copy of the struct, so led must outlive its use here. The stop comes
// first because led_switch_loop reads s.led without synchronisation.
int main_system_init(main_led_param *led) {
  if (led == nullptr) return -1;
  main_system_stop();
  state().led = led;
  return 0;
}

int main_system_start() {
  auto &s = state();
  SystemBtnCallback cb = main_system_btn_check;
  int rc = SDK_Cmd_Impl(SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER, &cb);
  if (rc < 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER Error, ERRCODE: %d", rc);
    return -1;
  }
  if (!s.btn_thread.start("btn_check_loop", [&s] { camd::main_system::btn_check_loop(s.btn_thread); })) {
    LOG_E("pthread_create btn_check_loop error");
    return -1;
  }
  if (!s.led_thread.start("led_switch_loop", [&s] { camd::main_system::led_switch_loop(s.led_thread); })) {
    LOG_E("pthread_create led_switch_loop error");
    return -1;
  }
  if (!s.reboot_thread.start("auto_reboot_loop", [&s] { camd::main_system::auto_reboot_loop(s.reboot_thread); })) {
    LOG_E("pthread_create auto_reboot_loop error");
    return -1;
  }
  return 0;
}

// The LED pointer and the callback stay set, so main_system_start can run again without another
// init.
int main_system_stop() {
  auto &s = state();
  s.btn_thread.stop();
  s.led_thread.stop();
  s.reboot_thread.stop();
  return 0;
}

int main_system_uninit() { return main_system_stop(); }

// Writes only the words that differ, and only a changed enable causes a save. With enable 1 and
// state 3 stored, setting 1 and 4 stores the state alone.
int main_system_led_set(const main_led_param *in) {
  auto &s = state();
  if (in == nullptr || s.led == nullptr) return -1;
  using camd::main_system::load;
  using camd::main_system::store;
  if (in->enable != load(s.led->enable)) {
    store(s.led->enable, in->enable);
    // app.json does not carry the LED part: the new enable lasts until the next start.
    main_handle_param_save();
  }
  if (in->state != load(s.led->state)) store(s.led->state, in->state);
  return 0;
}

int main_system_led_get(main_led_param *out) {
  auto &s = state();
  if (out == nullptr || s.led == nullptr) return -1;
  out->enable = camd::main_system::load(s.led->enable);
  out->state = camd::main_system::load(s.led->state);
  return 0;
}

int main_system_btn_register(main_btn_callback callback) {
  state().callback = callback;
  return 0;
}

int main_system_btn_check(int event, int) {
  auto &s = state();
  switch (event) {
    case 0:
      camd::main_system::send_btn_event(BTN_EVENT_PRESS);
      // Set after PRESS has gone out: btn_check_loop times the hold from this flag, so HOLD cannot
      // overtake PRESS.
      s.pressed = true;
      break;
    case 1:
      camd::main_system::send_btn_event(BTN_EVENT_RELEASE);
      s.pressed = false;
      break;
    // Leaves the flag alone, so this report by itself does not start the hold timing.
    case 2:
      camd::main_system::send_btn_event(BTN_EVENT_PRESS);
      break;
    case 3:
      camd::main_system::send_btn_event(BTN_EVENT_RELEASE);
      break;
    default:
      break;
  }
  return 0;
}
