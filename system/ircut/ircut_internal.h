#pragma once
// State of the day/night service shared by its source files: the handle that
// the "ircut" thread, the alarm subscriber (on the alarm bus thread) and the
// bus callers read, and the hardware steps they take.
#include <atomic>
#include <cstdint>

#include "cmtx.h"
#include "sdk_gpio.h"
#include "stop_thread.h"
#include "system_param_types.h"

// Filter and light states.
inline constexpr int kIrcutNone = 0;
inline constexpr int kIrcutDay = 1;
inline constexpr int kIrcutNight = 2;

// Values of IrcutHandle::alarm_flag.
inline constexpr int kAlarmIdle = 0;
inline constexpr int kAlarmLightOn = 1;
inline constexpr int kAlarmCooling = 2;

// Values of SystemIrcutParam::mode and color_mode.
inline constexpr uint32_t kModeForcedDay = 1;
inline constexpr uint32_t kModeForcedNight = 2;
inline constexpr uint32_t kColorInfraredAlarm = 0;
inline constexpr uint32_t kColorInfrared = 1;
inline constexpr uint32_t kColorFull = 2;

struct IrcutHandle {
  std::atomic<int> adc_state{kIrcutNone};    // last decided light state
  std::atomic<int> ircut_state{kIrcutNone};  // filter state (unknown at first)
  std::atomic<int> reflect_light_state{0};   // full-colour light latched on
  std::atomic<uint32_t> alarm_start{0};      // UTC seconds of the last accepted alarm
  std::atomic<int> alarm_flag{kAlarmIdle};
  sdk_gpio_state light{E_SDK_GPIO_LIGHT_FRONT, 0};  // the white light as last set
  cmtx mutex = nullptr;  // filter and light changes
  SystemIrcutParam *param = nullptr;
  camd::StopThread thread;
};

IrcutHandle &ircut_handle();

// Drives the filter to target (kIrcutNight, any other value: day): coil
// pulse of 200 ms, IR LEDs, ISP mode. -1 when a coil step failed, else 0.
int ircut_switch_set(int target);
// Switches the filter and records the new state (also after a failed step).
void ircut_filter_set(IrcutHandle &h, int target);
// Sets the white light and records the value (also after a failed set).
void ircut_light_set(IrcutHandle &h, int value);

// Body of the "ircut" thread.
void ircut_switch_loop(IrcutHandle &h);

// Settings are read live without a lock; each pass works from one copy.
inline SystemIrcutParam ircut_settings(const IrcutHandle &h) {
  SystemIrcutParam p = *h.param;
  return p;
}
inline bool ircut_automatic(uint32_t mode) { return mode != kModeForcedDay && mode != kModeForcedNight; }
