#pragma once
// The board's GPIO map: one row per logical line in use, ended by the END row.
#include <cstdint>

inline constexpr int32_t GPIO_DIR_IN = 0;
inline constexpr int32_t GPIO_DIR_OUT = 1;
inline constexpr int32_t GPIO_ACTIVE_LOW = 0;
inline constexpr int32_t GPIO_ACTIVE_HIGH = 1;

struct gpio_map_row {
  int32_t type;      // logical line, E_SDK_GPIO_*
  int32_t port;      // the sysfs number is port * 32 + pin
  int32_t pin;
  int32_t dir;       // GPIO_DIR_OUT / GPIO_DIR_IN
  int32_t init;      // initial logical value of an output
  int32_t active;    // GPIO_ACTIVE_HIGH / GPIO_ACTIVE_LOW
  const char *name;
};

// Rows of s_gpio_map, its END row included.
inline constexpr int gpio_map_count = 8;
extern const gpio_map_row s_gpio_map[];

// The sysfs GPIO number of a row.
constexpr int gpio_map_number(const gpio_map_row &row) { return row.port * 32 + row.pin; }
