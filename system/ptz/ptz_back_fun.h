#pragma once
// The pan/tilt backend table: the control layer (ptz_handle) reaches the
// motor only through these slots, each called only when present.
#include "ptz_handle.h"

struct PtzBackFun {
  int (*init)(SystemPtzParam *info, PtzParamSaveCallback save);
  int (*uninit)();
  int (*turn_left)(int steps);
  int (*turn_right)(int steps);
  int (*turn_up)(int steps);
  int (*turn_down)(int steps);
  int (*self_check)();
  void (*unused)();
  int (*keep_left)();
  int (*keep_right)();
  int (*keep_up)();
  int (*keep_down)();
  int (*horizontal_scan)();
  int (*vertical_scan)();
  int (*reset)();
  int (*set_prest)(int h, int v);
  int (*set_move_track)(int track_mode, int dx, int dy, int tracking, int capture_lost);
  int (*get_move_track)(int *status);
  int (*keep_stop)();
};

static_assert(sizeof(PtzBackFun) == 19 * sizeof(void *));

// The backend in use (the motor driver's, ptz_gpio.h).
extern PtzBackFun *g_pptz_back_fun;
