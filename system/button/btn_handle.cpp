// The reset-button watcher ("btn_loop"): polls the button line every 200 ms and
// reports each change. A press also raises a button alarm event; how long the
// button is held is measured by the receiver of the callback.
#include "btn_handle.h"

#include <atomic>

#include "alarm_event.h"
#include "sdk_gpio.h"
#include "stop_thread.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

constexpr int kPollMs = 200;

struct Button {
  camd::StopThread thread;
  std::atomic<SystemBtnCallback> callback{nullptr};
};

Button &button() {
  static Button b;
  return b;
}

// The button's logical value (1 pressed), or -1 when the line cannot be read.
int read_button() {
  sdk_gpio_state st{E_SDK_GPIO_BTN_RESET, 0};
  int rc = SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_GET, &st);
  if (rc < 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_GET Error, ERRCODE: %d", rc);
    return -1;
  }
  return st.value;
}

void report(int event) {
  if (event == 0) {
    alarm_event ev{ALARM_EVENT_BUTTON, static_cast<uint32_t>(camd::wall_seconds()), 0};
    SDK_Cmd_Impl(SDK_CMD_ALARM_EVENT_PUSH, &ev);
  }
  if (SystemBtnCallback cb = button().callback.load()) cb(event, 0);
}

void btn_switch_loop(camd::StopThread &self) {
  // The first reading is only the reference: a button held at start-up gives
  // no press until it is released and pressed again.
  int last = read_button();
  if (last < 0) return;
  while (self.sleep_ms(kPollMs)) {
    int value = read_button();
    if (value < 0) return;
    if (value == last) continue;
    last = value;
    if (value == 1) {
      LOG_W("button type:%d", 0);
      report(0);
    } else if (value == 0) {
      LOG_W("button type:%d", 1);
      report(1);
    }
  }
}

}  // namespace

int btn_handle_init() {
  button().thread.stop();
  return 0;
}

int btn_handle_callback_register(SystemBtnCallback callback) {
  button().callback = callback;
  return 0;
}

int btn_handle_start() {
  Button &b = button();
  if (b.thread.started()) return 0;
  if (!b.thread.start("btn_loop", [&b] { btn_switch_loop(b.thread); })) {
    LOG_E("pthread_create btn_switch_loop error");
    return -1;
  }
  return 0;
}

int btn_handle_stop() {
  button().thread.stop();
  return 0;
}

int btn_handle_uninit() { return btn_handle_stop(); }
