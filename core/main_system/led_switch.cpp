// "led_switch_loop": plays the pattern of the current LED state on the red and
// green LEDs, one step per round, through the camera module's GPIO command.
#include <atomic>

#include "main_system.h"
#include "main_system_state.h"
#include "sdk_gpio.h"
#include "utils_log.h"

namespace camd::main_system {
namespace {

constexpr int kRoundWaitMs = 250;

void led(int line, int on) {
  sdk_gpio_state st{line, on};
  SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_SET, &st);
}
void red(int on) { led(E_SDK_GPIO_LED_RED, on); }
void green(int on) { led(E_SDK_GPIO_LED_GREEN, on); }

// Plays one step of the pattern of state; false when the stop came meanwhile.
bool play_step(StopThread &self, int state) {
  switch (state) {
    case LED_STATE_RED_FLICKER:
      green(0);
      red(1);
      if (!self.sleep_ms(500)) return false;
      red(0);
      return self.sleep_ms(250);
    case LED_STATE_RED_STATIC:
      green(0);
      red(1);
      return self.sleep_ms(500);
    case LED_STATE_GREEN_QUICK_FLICKER:
      red(0);
      green(1);
      if (!self.sleep_ms(250)) return false;
      green(0);
      return true;
    case LED_STATE_GREEN_FLICKER:
      red(0);
      green(1);
      if (!self.sleep_ms(500)) return false;
      green(0);
      return self.sleep_ms(250);
    case LED_STATE_GREEN_STATIC:
      red(0);
      green(1);
      return self.sleep_ms(500);
    case LED_STATE_RED_GREEN_TURN:
      red(1);
      green(0);
      if (!self.sleep_ms(500)) return false;
      red(0);
      green(1);
      return self.sleep_ms(250);
    default:
      return true;
  }
}

bool known_state(int state) { return state >= LED_STATE_RED_FLICKER && state <= LED_STATE_RED_GREEN_TURN; }

}  // namespace

void led_switch_loop(StopThread &self) {
  State &s = state();
  while (self.sleep_ms(kRoundWaitMs)) {
    if (s.led == nullptr) continue;
    const int enable = std::atomic_ref<int32_t>(s.led->enable).load();
    const int led_state = std::atomic_ref<int32_t>(s.led->state).load();
    if (enable == 0) {
      red(0);
      green(0);
      if (!self.sleep_ms(kRoundWaitMs)) return;
      continue;
    }
    if (!known_state(led_state)) {
      LOG_E("unkown state:%d", led_state);
      continue;
    }
    if (!play_step(self, led_state)) return;
  }
}

}  // namespace camd::main_system
