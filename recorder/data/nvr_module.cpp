// The recorder link as a module: the four entry points of the start-up list.
#include <unistd.h>

#include "alarm_event.h"
#include "app_cmd.h"
#include "main_system.h"
#include "nvr_cmd.h"
#include "nvr_data.h"
#include "nvr_discovery.h"
#include "nvr_tx.h"
#include "utils_log.h"

namespace {

// Reads the current parameters first, so that only the state changes and the other fields are
// written back as they were.
void set_led(int state) {
  main_led_param led{};
  app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_GET, &led);
  led.state = state;
  app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_SET, &led);
}

void NVR_camera_init() {
  main_btn_callback btn = NVR_on_btn_status;
  int ret = app_cmd_impl(APP_CMD_MAIN_SYSTEM_BTN_CALLBACK_REGISTER, &btn);
  if (ret < 0) LOG_E("APP_Cmd_Impl: APP_CMD_MAIN_SYSTEM_BTN_CALLBACK_REGISTER Error, ERRCODE: %d", ret);
  alarm_cb_info alarm{ALARM_FILTER_ALL, NVR_alarm_cb, "NVR"};
  SDK_Cmd_Impl(SDK_CMD_ALARM_CB_REGISTER, &alarm);
  camera_motion_ext_reg area{NVR_alarm_area_cb};
  SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_EXT_REGISTER, &area);
}

}  // namespace

// Blocks the caller for the two seconds of flicker. The parameters are stored before the transport
// and the data path are set up.
int NVR_module_init(app_param *params) {
  set_led(LED_STATE_GREEN_QUICK_FLICKER);
  sleep(2);
  set_led(LED_STATE_RED_STATIC);
  if (params != nullptr) nvr_app_param_set(*params);
  NVR_camera_init();
  g_NVR_tx_interface.init(params);
  NVR_data_deal_init();
  return 0;
}

int NVR_module_start() {
  // The result is dropped, so a discovery port that cannot be bound does not keep the data path
  // from starting.
  NVR_Disconvery_Start();
  NVR_data_deal_start();
  return 0;
}

int NVR_Module_stop() {
  NVR_data_deal_stop();
  return 0;
}

int NVR_module_uninit() {
  // Reverse of the init order: the data path sends through the transport, so it goes first.
  NVR_data_deal_uninit();
  g_NVR_tx_interface.uninit();
  return 0;  // NVR_camera_uninit does nothing: the callbacks stay registered.
}
