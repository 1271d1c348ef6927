#pragma once
// The alarm event bus: detection sources (motion, sound, person, intrusion,
// PIR, button) push small event records; one dispatch thread, "alarm_loop",
// hands every event to each named subscriber whose filter matches. Reached
// through the SDK bus from the alarm base 0x400.
#include <cstdint>

#include "sdk_cmd.h"

// Event types; an event carries one.
inline constexpr int ALARM_EVENT_MOTION = 1;
inline constexpr int ALARM_EVENT_SOUND = 4;
inline constexpr int ALARM_EVENT_PERSON = 8;
inline constexpr int ALARM_EVENT_INTRUSION = 16;
inline constexpr int ALARM_EVENT_PIR = 32;
inline constexpr int ALARM_EVENT_BUTTON = 1024;

// A subscription filter that takes every type.
inline constexpr int ALARM_FILTER_ALL = -1;

// Commands after the life-cycle ones (SDK_CMD_ALARM_INIT .. _STOP).
inline constexpr int SDK_CMD_ALARM_CB_REGISTER = SDK_CMD_ALARM_BASE + 4;     // alarm_cb_info *
inline constexpr int SDK_CMD_ALARM_CB_UNREGISTER = SDK_CMD_ALARM_BASE + 5;   // alarm_cb_info * (name only)
inline constexpr int SDK_CMD_ALARM_EVENT_PUSH = SDK_CMD_ALARM_BASE + 6;      // alarm_event *
inline constexpr int SDK_CMD_ALARM_EVENT_LAST_GET = SDK_CMD_ALARM_BASE + 7;  // alarm_event * (out)
inline constexpr int SDK_CMD_ALARM_PUSH_FLAG_SET = SDK_CMD_ALARM_BASE + 8;   // int *

// One event (12 bytes).
struct alarm_event {
  int32_t type;   // ALARM_EVENT_*
  uint32_t time;  // UTC seconds
  int32_t value;  // 0 for button and PIR, the detector's result word otherwise
};
static_assert(sizeof(alarm_event) == 12);
static_assert(alignof(alarm_event) == 4);

// Called on the dispatch thread with the subscriber's own filter and the
// event's three fields.
typedef void (*alarm_event_callback)(int filter, int type, uint32_t time, int value);

// A subscription: the argument of register and unregister.
struct alarm_cb_info {
  int filter;                     // an event type, or ALARM_FILTER_ALL
  alarm_event_callback callback;
  char name[64];                  // the subscriber's key, at most 63 characters
};

// Puts the module's nine rows on the SDK bus. 0.
int alarm_cmd_register();
// The module's dispatch function. Life-cycle commands always answer 0; an
// unknown code logs "unknow cmd:%d" and answers 0.
int alarm_cmd_impl(int code, void *argument);
