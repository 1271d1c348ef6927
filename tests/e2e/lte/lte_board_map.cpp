// A board with an LTE modem, for the end-to-end test of the modem: its power,
// reset and power-key lines (GPIO 80, 81, 82) take the rows of the IR-cut
// coils and the PIR sensor, which this board lacks. Linked into the camd
// program in place of the product's map.
#include "ingenic_gpio_map.h"
#include "sdk_gpio.h"

const gpio_map_row s_gpio_map[] = {
    {E_SDK_GPIO_LTE_POWER, 2, 16, GPIO_DIR_OUT, 0, GPIO_ACTIVE_HIGH, "LTE_POWER"},
    {E_SDK_GPIO_LTE_RESET, 2, 17, GPIO_DIR_OUT, 0, GPIO_ACTIVE_HIGH, "LTE_RESET"},
    {E_SDK_GPIO_LTE_PWRKEY, 2, 18, GPIO_DIR_OUT, 0, GPIO_ACTIVE_HIGH, "LTE_PWRKEY"},
    {E_SDK_GPIO_IRLED, 1, 19, GPIO_DIR_OUT, 0, GPIO_ACTIVE_LOW, "IRLED"},
    {E_SDK_GPIO_BTN_RESET, 1, 18, GPIO_DIR_IN, 0, GPIO_ACTIVE_LOW, "BTN_RESET"},
    {E_SDK_GPIO_LED_GREEN, 1, 21, GPIO_DIR_OUT, 0, GPIO_ACTIVE_HIGH, "LED_GREEN"},
    {E_SDK_GPIO_LED_RED, 1, 21, GPIO_DIR_OUT, 0, GPIO_ACTIVE_LOW, "LED_RED"},
    {E_SDK_GPIO_END, 0, 0, 0, 0, 0, "END"},
};

static_assert(sizeof(s_gpio_map) / sizeof(s_gpio_map[0]) == gpio_map_count);
