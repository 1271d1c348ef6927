// The hardware steps of the day/night service, all through the camera
// module's commands: the IR-cut coil (driven for 200 ms only), the IR LEDs,
// the ISP's day/night mode and the white light.
#include <chrono>
#include <thread>

#include "camera_cmd.h"
#include "ircut_internal.h"
#include "utils_log.h"

namespace {

using std::chrono::milliseconds;

// One GPIO step; false (logged) when the camera refused it.
bool gpio(int type, int value) {
  sdk_gpio_state st{type, value};
  const int rc = SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_SET, &st);
  if (rc < 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_SET Error, ERRCODE: %d", rc);
    return false;
  }
  return true;
}

// ISP day (0) or night (1) mode; -1 when the camera refused it.
int ircut_sensor_set(int mode) {
  int m = mode;
  const int rc = SDK_Cmd_Impl(SDK_CMD_CAMERA_ISP_MODE_SET, &m);
  if (rc < 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_ISP_MODE_SET Error, ERRCODE: %d", rc);
    return -1;
  }
  return 0;
}

}  // namespace

int ircut_switch_set(int target) {
  if (target == kIrcutNight) {
    ircut_sensor_set(1);
    std::this_thread::sleep_for(milliseconds(300));
    gpio(E_SDK_GPIO_IRLED, 1);
    if (!gpio(E_SDK_GPIO_IRCUT_A, 0) || !gpio(E_SDK_GPIO_IRCUT_B, 1)) return -1;
  } else {
    if (!gpio(E_SDK_GPIO_IRCUT_A, 1) || !gpio(E_SDK_GPIO_IRCUT_B, 0)) return -1;
    gpio(E_SDK_GPIO_IRLED, 0);
    std::this_thread::sleep_for(milliseconds(300));
    ircut_sensor_set(0);
  }
  // The coil takes its current only for the pulse.
  std::this_thread::sleep_for(milliseconds(200));
  if (!gpio(E_SDK_GPIO_IRCUT_A, 0) || !gpio(E_SDK_GPIO_IRCUT_B, 0)) return -1;
  return 0;
}

void ircut_filter_set(IrcutHandle &h, int target) {
  ircut_switch_set(target);
  h.ircut_state = target == kIrcutNight ? kIrcutNight : kIrcutDay;
}

void ircut_light_set(IrcutHandle &h, int value) {
  h.light.value = value;
  gpio(h.light.type, value);
}
