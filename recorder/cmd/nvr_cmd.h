#pragma once
// The recorder link's command side: the dispatcher of the recorder's
// messages, the camera's own messages and the callbacks the link registers
// with other modules.
#include <cstdint>

#include "app_param.h"
#include "camera_cmd.h"

// The module's copy of app_param, taken at init: the video image setting
// reads its gears.
void nvr_app_param_set(const app_param &params);
const app_param &nvr_app_param();

// The dispatcher: the payload of one message packet (code head and body).
int NVR_cmd_handle(const uint8_t *payload, int size);
// The transport's login callback: queues the camera's DeviceLogin.
int NVR_cmd_device_login();
// Queues a heartbeat packet of size 0.
int NVR_cmd_heartbeat();
// Queues a SignalState report with level (0..5).
int NVR_cmd_link_signal_report(int level);

// An alarm of the alarm bus's type (only motion and PIR are sent) at UTC
// seconds time. 0, or -1 when it cannot be queued.
int NVR_camera_alarm_push(int type, uint32_t time);
// The triggered grid cells of one detection as six area_map elements (cells
// 48 and up are not reported). 0 or -1.
int NVR_cmd_MD_Area_report(int count, const uint8_t *cells);
// Switches the motion-area reports on (non-zero) or off. 0.
int NVR_md_area_report_set(int on);

// Registered by the module init with the main system, the alarm bus and the
// camera's motion detection.
void NVR_on_btn_status(int event, int zero);
void NVR_alarm_cb(int filter, int type, uint32_t time, int value);
void NVR_alarm_area_cb(camera_motion_area_info info);
