#pragma once
// The recorder link's command side: the dispatcher of the recorder's
// messages, the camera's own messages and the callbacks the link registers
// with other modules.
#include <cstdint>

#include "camera_cmd.h"

// The dispatcher: the payload of one message packet (code head and body).
int NVR_cmd_handle(const uint8_t *payload, int size);
// The transport's login callback: queues the camera's DeviceLogin.
int NVR_cmd_device_login();
// Queues a heartbeat packet of size 0.
int NVR_cmd_heartbeat();
// Queues a SignalState report with level (0..5).
int NVR_cmd_link_signal_report(int level);

// Registered by the module init with the main system, the alarm bus and the
// camera's motion detection.
void NVR_on_btn_status(int event, int zero);
void NVR_alarm_cb(int filter, int type, uint32_t time, int value);
void NVR_alarm_area_cb(camera_motion_area_info info);
