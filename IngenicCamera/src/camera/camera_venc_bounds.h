#pragma once
// Whether settings can run on the fitted sensor: the bounds shared by the load
// of camera.json and the setting commands, so that a value a command refuses
// is also one that a file cannot bring in.
#include "camera_param.h"
#include "venc_bounds.h"

// Rate-control modes as stored (the encoder's numbers 0, 1, 2, 4, 8).
bool camera_rcmode_ok(int stored_mode);
// Even sides no larger than the sensor's (than the largest stream while the
// sensor size is unknown).
bool camera_venc_size_ok(const isp_info &isp, int width, int height);
// Frame rates from 1 up to the sensor's (a stream cannot be faster than the
// pictures it is made of).
bool camera_framerate_ok(const isp_info &isp, double fps);
// Anti-flicker modes: 0 off, 1 50 Hz, 2 60 Hz.
bool camera_flicker_ok(int mode);
