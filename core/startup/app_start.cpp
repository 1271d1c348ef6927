/*
 * Puts the application core's commands on the APP bus and carries them out. Registration ties
 * every code to one dispatch function, which takes the process-wide main_param record and forwards
 * to the main system, the NVR link or the parameter code. Registration has to come before the
 * first command is sent, and camd_start sends PARAM_INIT ahead of INIT and START.
 */
#include "app_start.h"

#include "app_cmd.h"
#include "main_param.h"
#include "module_entries.h"
#include "utils_log.h"

int main_cmd_register() {
  static constexpr int kCodes[] = {
      APP_CMD_MAIN_INIT,
      APP_CMD_MAIN_UNINIT,
      APP_CMD_MAIN_START,
      APP_CMD_MAIN_STOP,
      APP_CMD_MAIN_PARAM_INIT,
      APP_CMD_MAIN_PARAM_REMOVE,
      APP_CMD_MAIN_RESERVED,
      APP_CMD_MAIN_SYSTEM_LED_SET,
      APP_CMD_MAIN_SYSTEM_LED_GET,
      APP_CMD_MAIN_SYSTEM_BTN_CALLBACK_REGISTER,
  };
  for (int code : kCodes) app_cmd_register(code, main_cmd_impl, 1);
  return 0;
}

int app_globle_prerare() { return main_cmd_register(); }

int main_cmd_impl(int code, void *argument) {
  main_param *mp = main_param_instance();
  switch (code) {
    case APP_CMD_MAIN_INIT:
      main_system_init(&mp->led);
      // INIT and START report the NVR result alone; the main system's own result is not looked at.
      // The callee gets a pointer into the shared record, not a copy.
      return NVR_module_init(&mp->app_param);
    case APP_CMD_MAIN_UNINIT:
      NVR_module_uninit();
      return main_system_uninit();
    case APP_CMD_MAIN_START:
      main_system_start();
      return NVR_module_start();
    case APP_CMD_MAIN_STOP:
      // Taking down runs in the opposite order to bringing up: the NVR link goes first, while the
      // main system is still there.
      NVR_Module_stop();
      return main_system_stop();
    case APP_CMD_MAIN_PARAM_INIT:
      return main_handle_param_init(static_cast<app_start_param *>(argument));
    case APP_CMD_MAIN_PARAM_REMOVE:
      return main_param_remove();
    case APP_CMD_MAIN_RESERVED:
      return -1;
    case APP_CMD_MAIN_SYSTEM_LED_SET:
      if (argument == nullptr) return -1;
      return main_system_led_set(static_cast<const main_led_param *>(argument));
    case APP_CMD_MAIN_SYSTEM_LED_GET:
      if (argument == nullptr) return -1;
      return main_system_led_get(static_cast<main_led_param *>(argument));
    case APP_CMD_MAIN_SYSTEM_BTN_CALLBACK_REGISTER:
      if (argument == nullptr) return -1;
      // The argument is the address of a variable holding the function pointer, not the function
      // itself; the pointer is read here, so that variable may be a local of the caller.
      return main_system_btn_register(*static_cast<main_btn_callback *>(argument));
    default:
      LOG_E("unknow cmd:0x%x", code);
      return -1;
  }
}
