// The button as the recorder link sees it: a 3 s hold starts pairing with a
// recorder, a 10 s hold resets the camera to its factory state and reboots.
#include <unistd.h>

#include "main_param.h"
#include "main_system.h"
#include "nvr_cmd.h"
#include "nvr_tx.h"
#include "rf_led.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "utils_log.h"

void NVR_on_btn_status(int event, int) {
  LOG_W("NVR_on_btn_status type: %d", event);
  if (event == BTN_EVENT_HOLD) {
    if (g_NVR_tx_interface.start_pairing != nullptr) {
      g_NVR_tx_interface.start_pairing();
      NVR_led_state_set(LED_STATE_GREEN_FLICKER);
    }
  } else if (event == BTN_EVENT_LONG_HOLD) {
    int ret = SDK_Cmd_Impl(SDK_CMD_SYSTEM_RESET, nullptr);
    if (ret < 0) LOG_E("SDK_Cmd_Impl: SDK_CMD_SYSTEM_RESET Error, ERRCODE: %d", ret);
    main_param_remove();
    sleep(1);
    ret = SDK_Cmd_Impl(SDK_CMD_SYSTEM_REBOOT, nullptr);
    if (ret < 0) LOG_E("APP_Cmd_Impl: SDK_CMD_SYSTEM_REBOOT Error, ERRCODE: %d", ret);
  }
}
