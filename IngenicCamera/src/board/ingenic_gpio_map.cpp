// The GPIO map of this board. The red and green status LEDs share GPIO 53
// with opposite active levels: green on drives it high, red on drives it low.
#include "ingenic_gpio_map.h"

#include "sdk_gpio.h"

const gpio_map_row s_gpio_map[] = {
    {E_SDK_GPIO_IRCUT_B, 1, 26, GPIO_DIR_OUT, 0, GPIO_ACTIVE_HIGH, "ircutB"},
    {E_SDK_GPIO_IRCUT_A, 1, 25, GPIO_DIR_OUT, 0, GPIO_ACTIVE_HIGH, "ircutA"},
    {E_SDK_GPIO_IRLED, 1, 19, GPIO_DIR_OUT, 0, GPIO_ACTIVE_LOW, "IRLED"},
    {E_SDK_GPIO_BTN_RESET, 1, 18, GPIO_DIR_IN, 0, GPIO_ACTIVE_LOW, "BTN_RESET"},
    {E_SDK_GPIO_LED_GREEN, 1, 21, GPIO_DIR_OUT, 0, GPIO_ACTIVE_HIGH, "LED_GREEN"},
    {E_SDK_GPIO_LED_RED, 1, 21, GPIO_DIR_OUT, 0, GPIO_ACTIVE_LOW, "LED_RED"},
    {E_SDK_GPIO_PIR, 1, 17, GPIO_DIR_IN, 0, GPIO_ACTIVE_LOW, "PIR"},
    {E_SDK_GPIO_END, 0, 0, 0, 0, 0, "END"},
};

static_assert(sizeof(s_gpio_map) / sizeof(s_gpio_map[0]) == gpio_map_count);
