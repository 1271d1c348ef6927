#pragma once
// Alarm events as every module sends and receives them: the alarm module's
// commands on the SDK bus and the records they carry. Sources push an
// alarm_event; subscribers get each matching event on the alarm module's
// dispatch thread.
#include <cstddef>
#include <cstdint>

#include "sdk_cmd.h"

// Event types (an event carries one).
inline constexpr int ALARM_EVENT_MOTION = 1;
inline constexpr int ALARM_EVENT_SOUND = 4;
inline constexpr int ALARM_EVENT_PERSON = 8;
inline constexpr int ALARM_EVENT_INTRUSION = 16;
inline constexpr int ALARM_EVENT_PIR = 32;
inline constexpr int ALARM_EVENT_BUTTON = 1024;

struct alarm_event {
  int32_t type;
  uint32_t time;  // UTC seconds
  int32_t value;  // 0 for the button and the PIR, the detector's result otherwise
};
static_assert(sizeof(alarm_event) == 12);
static_assert(offsetof(alarm_event, time) == 4);
static_assert(offsetof(alarm_event, value) == 8);

// A subscriber's callback: its own filter and the event's three fields.
typedef void (*alarm_event_callback)(int filter, int type, uint32_t time, int value);

// Argument of register and unregister (unregister reads only name).
struct alarm_cb_info {
  int32_t filter;  // an event type, or -1 for every type
  alarm_event_callback callback;
  char name[64];
};

inline constexpr int SDK_CMD_ALARM_CB_REGISTER = SDK_CMD_ALARM_BASE + 4;     // alarm_cb_info *
inline constexpr int SDK_CMD_ALARM_CB_UNREGISTER = SDK_CMD_ALARM_BASE + 5;   // alarm_cb_info *
inline constexpr int SDK_CMD_ALARM_EVENT_PUSH = SDK_CMD_ALARM_BASE + 6;      // alarm_event *
inline constexpr int SDK_CMD_ALARM_EVENT_LAST_GET = SDK_CMD_ALARM_BASE + 7;  // alarm_event * (out)
inline constexpr int SDK_CMD_ALARM_PUSH_FLAG_SET = SDK_CMD_ALARM_BASE + 8;   // int *
