// The "ircut" thread: once a second it decides between day and night from the
// light sensor (automatic mode) or holds the forced mode, ends the alarm
// light after its on-time and cooling time, and latches full-colour night
// vision when the white light's own reflection keeps the reading low.
#include <ctime>

#include "camera_cmd.h"
#include "ircut_internal.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

constexpr int kPassMs = 1000;
// Passes in a row that a new light state needs before it is decided.
constexpr int kDecidePasses = 3;
// The alarm light's auto close: day readings on more than this many passes.
constexpr int kAutoClosePasses = 2;
// The reflect check: its window and the low readings that latch full colour.
constexpr time_t kReflectWindowS = 10;
constexpr int kReflectLatchPasses = 7;
// Morning hours in which a latched full-colour light is released.
constexpr int kMorningFirst = 6;
constexpr int kMorningLast = 9;
constexpr int kNoColorMode = -1;

// What the thread keeps from one pass to the next.
struct Passes {
  int count = 0;
  bool reflect_check = false;
  time_t reflect_start = 0;
  int last_color_mode = kNoColorMode;  // color_mode of the last decision
  time_t last_alarm_time = 0;
  time_t latch_time = 0;
  time_t last_light_refresh = 0;
  int morning_hour = -1;  // hour of the last morning release
};

// One pass's inputs.
struct Pass {
  SystemIrcutParam p;
  int32_t value;  // light reading
  int state;      // 1 day, 2 night, 0 between the two levels
  time_t now;     // UTC seconds
  bool clock_set;
  int hour;       // local hour
};

bool color_mode_changed(const Passes &s, const Pass &in) {
  return static_cast<int64_t>(in.p.color_mode) != s.last_color_mode;
}

void forced_pass(IrcutHandle &h, Passes &s, int mode) {
  s.count = 0;
  s.reflect_check = false;
  s.last_color_mode = kNoColorMode;
  cmtx_hold lock(h.mutex);
  h.adc_state = mode;
  h.alarm_flag = kAlarmIdle;
  h.reflect_light_state = 0;
  if (h.ircut_state != mode) ircut_filter_set(h, mode);
  if (h.light.value == 1) ircut_light_set(h, 0);
}

// The alarm light's phases (infrared with alarm light only). false ends the pass.
bool alarm_light_pass(IrcutHandle &h, Passes &s, const Pass &in) {
  if (h.alarm_flag == kAlarmLightOn) {
    if (in.p.alarm_auto_close != 0) {
      if (in.state != kIrcutDay) {
        s.count = 0;
      } else if (++s.count > kAutoClosePasses) {
        h.alarm_flag = kAlarmCooling;
        s.last_alarm_time = in.now;
        LOG_W("state:%d, exit the intelligent alarm light on mode", in.state);
        s.count = 0;
        return false;
      }
    }
    LOG_W("handle->alarm_flag:%d", h.alarm_flag.load());
    if (in.now - static_cast<time_t>(h.alarm_start.load()) <= static_cast<time_t>(in.p.alarm_light_on_time)) {
      return false;
    }
    cmtx_hold lock(h.mutex);
    ircut_light_set(h, 0);
    if (h.ircut_state != kIrcutNight) ircut_filter_set(h, kIrcutNight);
    s.last_alarm_time = in.now;
    h.alarm_flag = kAlarmCooling;
    LOG_W("Auto night vision,md alarm-->>full color cooling, last_alarm_time:%u",
          static_cast<unsigned>(s.last_alarm_time));
  } else if (h.alarm_flag == kAlarmCooling) {
    LOG_W("t:%u, last_alarm_time:%u", static_cast<unsigned>(in.now), static_cast<unsigned>(s.last_alarm_time));
    if (in.now - s.last_alarm_time > static_cast<time_t>(in.p.alarm_cooling_time)) {
      LOG_W("Auto night vision,md alarm-->>close full color, t:%u, last_alarm_time:%u", static_cast<unsigned>(in.now),
            static_cast<unsigned>(s.last_alarm_time));
      h.alarm_flag = kAlarmIdle;
    }
  }
  return true;
}

// The reflect check after the white light went on at night. false ends the pass.
bool reflect_check_pass(IrcutHandle &h, Passes &s, const Pass &in) {
  // A new colour mode is decided at once; the check belonged to the old one.
  if (color_mode_changed(s, in)) {
    s.reflect_check = false;
    s.count = 0;
    return true;
  }
  LOG_I("reflect_light_time %u, t:%u, count:%d", static_cast<unsigned>(s.reflect_start), static_cast<unsigned>(in.now),
        s.count);
  if (in.now - s.reflect_start > kReflectWindowS) {
    s.reflect_check = false;
    return true;
  }
  if (static_cast<int64_t>(in.value) < static_cast<int64_t>(in.p.reflect_light_critical) &&
      ++s.count == kReflectLatchPasses) {
    h.reflect_light_state = 1;
    if (in.p.reflect_light_close_time != 0) {
      s.latch_time = in.now;
      LOG_D("fullcolor_last_time:%d", static_cast<int>(s.latch_time));
    }
    LOG_D("reflect_light_state %d", h.reflect_light_state.load());
    s.reflect_check = false;
  }
  return false;
}

// Full colour latched: the white light stays on until its release. false ends
// the pass.
bool latched_pass(IrcutHandle &h, Passes &s, const Pass &in) {
  if (in.now != s.last_light_refresh) {
    cmtx_hold lock(h.mutex);
    ircut_light_set(h, 1);
    s.last_light_refresh = in.now;
  }
  bool release = false;
  if (in.p.reflect_light_close_time != 0) {
    release = in.now - s.latch_time >= static_cast<time_t>(in.p.reflect_light_close_time);
  } else if (in.clock_set && in.hour >= kMorningFirst && in.hour <= kMorningLast && in.hour != s.morning_hour) {
    s.morning_hour = in.hour;
    release = true;
  }
  if (!release) return true;
  cmtx_hold lock(h.mutex);
  ircut_light_set(h, 0);
  h.reflect_light_state = 0;
  h.adc_state = kIrcutDay;
  LOG_D("reflect_light_state %d", 0);
  return false;
}

void decide(IrcutHandle &h, Passes &s, const Pass &in) {
  cmtx_hold lock(h.mutex);
  const uint32_t color = in.p.color_mode;
  LOG_I("state:%d, handle->color_night_mode:%d, handle->reflect_light_state:%d", in.state, static_cast<int>(color),
        h.reflect_light_state.load());
  int state = in.state;
  if (state == kIrcutNone) {
    state = h.adc_state;
  } else {
    h.adc_state = state;
  }
  int filter = h.ircut_state;
  int light = h.light.value;
  if (state == kIrcutNight) {
    if (color == kColorInfraredAlarm || color == kColorInfrared) {
      h.reflect_light_state = 0;
      filter = kIrcutNight;
      light = 0;
    } else if (color == kColorFull) {
      filter = kIrcutDay;
      light = 1;
      if (h.reflect_light_state != 1) {
        s.reflect_check = true;
        s.reflect_start = in.now;
        s.count = 0;
      }
    }
  } else if (state == kIrcutDay && color <= kColorFull) {
    if (color != kColorFull || h.reflect_light_state != 1) {
      filter = kIrcutDay;
      light = 0;
      if (color != kColorFull) h.reflect_light_state = 0;
    }
  }
  if (light != h.light.value) ircut_light_set(h, light);
  if (filter != h.ircut_state) ircut_filter_set(h, filter);
  s.last_color_mode = static_cast<int>(color);
}

void automatic_pass(IrcutHandle &h, Passes &s, const SystemIrcutParam &p) {
  camera_adc_value adc{0, 0};
  if (SDK_Cmd_Impl(SDK_CMD_CAMERA_ADC_VALUE_GET, &adc) < 0) return;
  Pass in{p, adc.value, kIrcutNone, camd::wall_seconds(), false, 0};
  const int64_t v = adc.value;
  if (v >= static_cast<int64_t>(p.day_critical)) {
    in.state = kIrcutDay;
  } else if (v <= static_cast<int64_t>(p.night_critical)) {
    in.state = kIrcutNight;
  }
  LOG_T("adc.un_value %d, state:%d, handle->adc_state:%d, handle->color_night_mode:%d", adc.value, in.state,
        h.adc_state.load(), static_cast<int>(p.color_mode));
  struct tm local {};
  if (camd::local_tm(in.now, &local) && local.tm_year != 70) {
    in.clock_set = true;
    in.hour = local.tm_hour;
  }
  if (p.reflect_light_close_time == 0 && in.clock_set && (in.hour < kMorningFirst || in.hour > kMorningLast)) {
    s.morning_hour = -1;
  }

  if (p.color_mode == kColorInfraredAlarm) {
    if (!alarm_light_pass(h, s, in)) return;
  } else {
    h.alarm_flag = kAlarmIdle;
  }
  if (s.reflect_check && !reflect_check_pass(h, s, in)) return;
  if (h.reflect_light_state == 1 && !latched_pass(h, s, in)) return;

  // A new light state must hold for three passes in a row; a new colour mode
  // is decided at once.
  if (in.state != kIrcutNone && in.state != h.adc_state) {
    ++s.count;
    LOG_I("count:%d", s.count);
    if (s.count >= kDecidePasses) {
      s.count = 0;
    } else if (!color_mode_changed(s, in)) {
      return;
    }
  } else {
    s.count = 0;
    if (!color_mode_changed(s, in)) return;
  }
  decide(h, s, in);
}

}  // namespace

void ircut_switch_loop(IrcutHandle &h) {
  Passes s;
  do {
    const SystemIrcutParam p = ircut_settings(h);
    if (p.mode == kModeForcedDay || p.mode == kModeForcedNight) {
      forced_pass(h, s, static_cast<int>(p.mode));
    } else {
      automatic_pass(h, s, p);
    }
  } while (h.thread.sleep_ms(kPassMs));
}
