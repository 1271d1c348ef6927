// Loud sounds of the sound detector as alarms on the alarm bus.
#include "alarm_event.h"
#include "camera_handle.h"

void camera_audio_detect_back(int kind, uint32_t time, int value) {
  alarm_event event{ALARM_EVENT_SOUND, time, value};
  SDK_Cmd_Impl(SDK_CMD_ALARM_EVENT_PUSH, &event);
}
