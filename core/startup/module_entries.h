#pragma once
// Every entry point that the start-up and the APP command list call in other
// modules. Each module defines its own; until a module is built, a stub of it
// lives in pending/.
#include "app_param.h"
#include "main_param.h"
#include "start_param.h"

// Module command tables: each registers its rows on the SDK bus. 0.
int system_cmd_register();
int camera_cmd_register();
int network_cmd_register();
int alarm_cmd_register();
int facture_cmd_register();

// Main system: buttons, status LEDs, nightly reboot.
// The button callback handed to the recorder link: event (press 0, release 1,
// hold 2, long hold 3) and a second argument that is always 0.
typedef void (*main_btn_callback)(int event, int zero);
// Keeps led (the LED part of the process's main_param); 0, -1 for NULL.
int main_system_init(main_led_param *led);
int main_system_start();
int main_system_stop();
int main_system_uninit();
// APP_CMD_MAIN_SYSTEM_LED_SET / _GET: LED enable and state. 0.
int main_system_led_set(const main_led_param *in);
int main_system_led_get(main_led_param *out);
// APP_CMD_MAIN_SYSTEM_BTN_CALLBACK_REGISTER: stores the one callback. 0.
int main_system_btn_register(main_btn_callback callback);

// Recorder link.
// params: the process's app_param record (the link keeps a copy, and its RF
// transport writes the pairing ids back into this record and saves app.json).
int NVR_module_init(app_param *params);
int NVR_module_start();
int NVR_Module_stop();
int NVR_module_uninit();
