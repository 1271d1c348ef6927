/*
 * Reads the LED record first, so writing it back changes only state.
 */
#include "rf_led.h"

#include "app_cmd.h"
#include "main_param.h"

void NVR_led_state_set(int state) {
  main_led_param led{};
  app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_GET, &led);
  led.state = state;
  app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_SET, &led);
}
