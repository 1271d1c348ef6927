#pragma once
// Day/night (IR-cut) service of the system module: decides between day and
// night from the light sensor, drives the IR-cut coil, IR LEDs, white light and
// the ISP mode. Reads the ircut section of SystemParam live.
#include <cstdint>

#include "system_param_types.h"

// Settings as SDK_CMD_SYSTEM_IRCUT_PARAM_GET / _SET carry them: the ircut
// section without `enable`.
struct SystemIrcutConf {
  uint32_t mode;
  uint32_t color_mode;
  uint32_t day_critical;
  uint32_t night_critical;
  uint32_t reflect_light_critical;
  uint32_t alarm_mode;
  uint32_t alarm_auto_close;
  uint32_t alarm_light_on_time;
  uint32_t alarm_cooling_time;
  uint32_t reflect_light_close_time;
};
static_assert(sizeof(SystemIrcutConf) == 40);

// SDK_CMD_SYSTEM_IRCUT_STATE_GET.
struct SystemIrcutState {
  int32_t night;        // the filter is at night
  int32_t alarm_light;  // the alarm light is on
  int32_t full_color;   // full-colour night vision (automatic mode only)
};
static_assert(sizeof(SystemIrcutState) == 12);

// Keeps the section pointer; -1 for NULL, else 0.
int ircut_handle_init(SystemIrcutParam *param);
// Subscribes to the alarm bus and starts the "ircut" thread; 0 or -1.
int ircut_handle_start();
// Unsubscribes and joins the thread; 0.
int ircut_handle_stop();
// Stops the service and releases its resources; 0.
int ircut_handle_uninit();
// Fills the state; 0.
int ircut_handle_state_get(SystemIrcutState *state);
// Full-colour night state (0 in forced modes); 0.
int ircut_handle_color_night_state_get(int *on);
