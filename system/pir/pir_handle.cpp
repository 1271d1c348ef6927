// The PIR watcher (an unnamed thread with a 4 MiB stack): polls the PIR line
// every 200 ms and raises one PIR alarm event per rise of the line.
#include "pir_handle.h"

#include "alarm_event.h"
#include "sdk_gpio.h"
#include "stop_thread.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

constexpr int kPollMs = 200;

camd::StopThread &pir_thread() {
  static camd::StopThread t;
  return t;
}

void pir_handle_task(camd::StopThread &self) {
  // Armed at first, so a line already active at the first poll raises one event.
  bool armed = true;
  int value = 0;
  while (self.sleep_ms(kPollMs)) {
    sdk_gpio_state st{E_SDK_GPIO_PIR, 0};
    int rc = SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_GET, &st);
    if (rc < 0) {
      // The previous value stands.
      LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_GET Error, ERRCODE: %d", rc);
    } else {
      value = st.value;
    }
    if (value != 1) {
      armed = true;
    } else if (armed) {
      alarm_event ev{ALARM_EVENT_PIR, static_cast<uint32_t>(camd::wall_seconds()), 0};
      SDK_Cmd_Impl(SDK_CMD_ALARM_EVENT_PUSH, &ev);
      armed = false;
    }
  }
}

}  // namespace

int pir_handle_init() {
  pir_thread().stop();
  return 0;
}

int pir_handle_uninit() { return pir_handle_init(); }

int pir_handle_start() {
  camd::StopThread &t = pir_thread();
  if (t.started()) return 0;
  if (!t.start(nullptr, [&t] { pir_handle_task(t); }, camd::StopThread::Stack::k4M)) return -1;
  return 0;
}

int pir_handle_stop() {
  pir_thread().stop();
  return 0;
}
