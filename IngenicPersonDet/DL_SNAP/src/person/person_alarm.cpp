// Person and intrusion reports of the runner as alarms on the alarm bus.
#include <atomic>

#include "alarm_event.h"
#include "person_handle.h"

namespace {
std::atomic<uint32_t> s_last_intrusion{0};
}

void people_detect_back(int kind, uint32_t time, int value) {
  alarm_event event{ALARM_EVENT_PERSON, time, value};
  SDK_Cmd_Impl(SDK_CMD_ALARM_EVENT_PUSH, &event);
}

void people_detect_invasion_back(int kind, uint32_t time, int value) {
  // Compared in signed seconds: a clock set back is no reason to alarm.
  if (static_cast<int64_t>(time) - static_cast<int64_t>(s_last_intrusion.load()) <= value) return;
  alarm_event event{ALARM_EVENT_INTRUSION, time, value};
  SDK_Cmd_Impl(SDK_CMD_ALARM_EVENT_PUSH, &event);
  s_last_intrusion = time;
}

void people_detect_invasion_reset() { s_last_intrusion = 0; }
