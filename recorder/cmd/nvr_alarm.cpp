// Alarms from the alarm bus to the recorder: motion and PIR, while logged in.
#include "alarm.pb-c.h"
#include "alarm_event.h"
#include "msg_code.h"
#include "notifications/alarm_event.pb-c.h"
#include "nvr_cmd.h"
#include "nvr_cmd_util.h"
#include "nvr_tx.h"

int NVR_camera_alarm_push(int type, uint32_t time) {
  Kelvano__Messages__AlarmMsg msg = KELVANO__MESSAGES__ALARM_MSG__INIT;
  if (type == ALARM_EVENT_MOTION) {
    msg.alarm_type = KELVANO__MESSAGES__ALARM_MSG_TYPE__ALARM_TYPE_MOTION;
  } else if (type == ALARM_EVENT_PIR) {
    msg.alarm_type = KELVANO__MESSAGES__ALARM_MSG_TYPE__ALARM_TYPE_PIR;
  } else {
    return 0;
  }
  msg.has_alarm_type = 1;
  msg.has_start_time = 1;
  msg.start_time = time;
  return nvr_push_msg(MSG_CODE_ALARM_MSG, &msg.base);
}

// Events while the camera is not logged in are dropped, not kept for later.
void NVR_alarm_cb(int, int type, uint32_t time, int) {
  if (nvr_connect_status() == CONNECT_STATUS_LOGGED_IN) NVR_camera_alarm_push(type, time);
}
