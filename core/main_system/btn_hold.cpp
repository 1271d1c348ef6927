// "btn_check_loop": measures how long the button is held and sends HOLD after
// more than 2 s and LONG_HOLD after more than 9 s, each once per press.
#include <time.h>

#include <cstdint>

#include "main_system.h"
#include "main_system_state.h"

namespace camd::main_system {
namespace {

constexpr int kPollMs = 200;
constexpr int64_t kHoldAfterS = 2;
constexpr int64_t kLongHoldAfterS = 9;

int64_t monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec;
}

}  // namespace

void btn_check_loop(StopThread &self) {
  State &s = state();
  while (!self.stopping()) {
    // Whole seconds, noted every round until a press: the press started at most
    // one round before the pressed flag is seen.
    const int64_t press_start = monotonic_seconds();
    bool hold_sent = false;
    bool long_hold_sent = false;
    while (s.pressed.load()) {
      const int64_t held = monotonic_seconds() - press_start;
      if (held > kHoldAfterS && !hold_sent) {
        send_btn_event(BTN_EVENT_HOLD);
        hold_sent = true;
      }
      if (held > kLongHoldAfterS && hold_sent && !long_hold_sent) {
        send_btn_event(BTN_EVENT_LONG_HOLD);
        long_hold_sent = true;
      }
      if (!self.sleep_ms(kPollMs)) return;
    }
    if (!self.sleep_ms(kPollMs)) return;
  }
}

}  // namespace camd::main_system
