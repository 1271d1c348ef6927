#pragma once
// The board's GPIO lines as every module reaches them: through the camera
// module's two GPIO commands on the SDK bus, by logical line. The camera
// module maps a logical line to its pin and active level; value 1 is on /
// active, 0 off.
#include <cstddef>
#include <cstdint>

#include "sdk_cmd.h"

// Logical lines (the type of sdk_gpio_state).
enum : int32_t {
  E_SDK_GPIO_LED_RED = 0,
  E_SDK_GPIO_LED_GREEN = 1,
  E_SDK_GPIO_LIGHT_FRONT = 2,
  E_SDK_GPIO_SPEAKER = 3,
  E_SDK_GPIO_BTN_RESET = 4,
  E_SDK_GPIO_IRLED = 5,
  E_SDK_GPIO_IRCUT_A = 12,
  E_SDK_GPIO_IRCUT_B = 13,
  E_SDK_GPIO_WIFI_POWER = 14,
  E_SDK_GPIO_LTE_POWER = 17,
  E_SDK_GPIO_LTE_RESET = 18,
  E_SDK_GPIO_LTE_PWRKEY = 19,
  E_SDK_GPIO_PIR = 30,
  E_SDK_GPIO_END = 35,
};

// Argument of both commands: the line and its value (in for a set, out for a get).
struct sdk_gpio_state {
  int32_t type;
  int32_t value;
};
static_assert(sizeof(sdk_gpio_state) == 8);
static_assert(offsetof(sdk_gpio_state, value) == 4);

// Sets a line; the result is the GPIO layer's (negative: refused).
inline constexpr int SDK_CMD_CAMERA_GPIO_STATE_SET = SDK_CMD_CAMERA_BASE + 34;
// Reads a line into value; the result is the value, or negative when it cannot be read.
inline constexpr int SDK_CMD_CAMERA_GPIO_STATE_GET = SDK_CMD_CAMERA_BASE + 35;
