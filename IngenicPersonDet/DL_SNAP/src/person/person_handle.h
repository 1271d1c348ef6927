#pragma once
// The person-detection runner on the sub stream.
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
