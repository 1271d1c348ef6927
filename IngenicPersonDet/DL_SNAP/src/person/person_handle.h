#pragma once
// The camera module's side of the person-detection runner.
#include "camera_cmd.h"
#include "camera_param.h"

// Keeps the record (the caller's). 0, or -1 for NULL.
int person_handle_init(personDet_info *info);
int person_handle_uninit();
// 0, or -1 when the detector does not start / stop.
int person_handle_start();
int person_handle_stop();
// Hands the detector the settings as they are now (only while it runs).
int person_handle_set_param();
// 0.
int person_handle_tracker_register(camera_person_tracker_cb callback);

// The runner's reports as alarms: a person (ALARM_EVENT_PERSON) every time; an
// intrusion (ALARM_EVENT_INTRUSION) only when more than `value` seconds passed
// since the last intrusion alarm.
void people_detect_back(int kind, uint32_t time, int value);
void people_detect_invasion_back(int kind, uint32_t time, int value);
// Forgets the last intrusion alarm (a fresh process has none).
void people_detect_invasion_reset();
