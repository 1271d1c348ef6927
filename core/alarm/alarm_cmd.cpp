// The alarm module's rows on the SDK bus and its dispatch function.
#include <cstdio>

#include "alarm_event.h"
#include "alarm_handle.h"
#include "utils_log.h"

namespace {

// Registered in this order.
constexpr int kRows[] = {
    SDK_CMD_ALARM_INIT,          SDK_CMD_ALARM_UNINIT,        SDK_CMD_ALARM_START,
    SDK_CMD_ALARM_STOP,          SDK_CMD_ALARM_CB_REGISTER,   SDK_CMD_ALARM_CB_UNREGISTER,
    SDK_CMD_ALARM_EVENT_LAST_GET, SDK_CMD_ALARM_PUSH_FLAG_SET, SDK_CMD_ALARM_EVENT_PUSH,
};

// The commands that take an argument refuse a missing one.
bool has_arg(int code, const void *argument) {
  if (argument != nullptr) return true;
  LOG_E("cmd:0x%x without argument", code);
  return false;
}

}  // namespace

// All rows share one handler, so a code added to kRows also needs its own case in alarm_cmd_impl;
// without one it ends in the default branch.
int alarm_cmd_register() {
  for (int code : kRows) sdk_cmd_register(code, alarm_cmd_impl, 1);
  return 0;
}

// The code alone decides what argument points to: the casts below are unchecked beyond null, so
// the caller must pass the matching type. Init, uninit, start and stop ignore it.
int alarm_cmd_impl(int code, void *argument) {
  switch (code) {
    case SDK_CMD_ALARM_INIT:
      alarm_handle_init();
      return 0;
    case SDK_CMD_ALARM_UNINIT:
      alarm_handle_uninit();
      return 0;
    case SDK_CMD_ALARM_START:
      alarm_handle_start();  // a failed start is logged, the command succeeds
      return 0;
    case SDK_CMD_ALARM_STOP:
      alarm_handle_stop();
      return 0;
    case SDK_CMD_ALARM_CB_REGISTER: {
      if (!has_arg(code, argument)) return -1;
      auto *info = static_cast<alarm_cb_info *>(argument);
      char name[sizeof(info->name)];
      // The precision stops the read one byte short of the field's size, so a name that fills its
      // field without a terminator is cut, not overrun: a 32-byte field would give at most 31
      // characters.
      snprintf(name, sizeof(name), "%.*s", int(sizeof(name) - 1), info->name);
      return alarm_event_callback_register(info->callback, name, info->filter);
    }
    case SDK_CMD_ALARM_CB_UNREGISTER: {
      if (!has_arg(code, argument)) return -1;
      auto *info = static_cast<alarm_cb_info *>(argument);
      char name[sizeof(info->name)];
      // Cut exactly as at registration, so an overlong name still yields the same string in both
      // calls.
      snprintf(name, sizeof(name), "%.*s", int(sizeof(name) - 1), info->name);
      return alarm_event_callback_unregister(name);
    }
    case SDK_CMD_ALARM_EVENT_PUSH:
      if (!has_arg(code, argument)) return -1;
      return alarm_event_push(static_cast<const alarm_event *>(argument));
    case SDK_CMD_ALARM_EVENT_LAST_GET:
      if (!has_arg(code, argument)) return -1;
      return alarm_event_get_last(static_cast<alarm_event *>(argument));
    case SDK_CMD_ALARM_PUSH_FLAG_SET:
      if (!has_arg(code, argument)) return -1;
      // The flag travels by address: clearing it takes a pointer to an int holding 0, since a null
      // argument is refused.
      return alarm_event_set_push_flag(*static_cast<const int *>(argument));
    default:
      LOG_E("unknow cmd:%d", code);
      return 0;
  }
}
