#pragma once
// Pan/tilt control of the system module: manual commands run on the "ptz"
// thread, tracking moves come from the detectors. Reads and updates the ptz
// section of SystemParam; manual moves end with the position-save callback.
#include <cstdint>

#include "system_param_types.h"

// Command types of SystemPtzCmd.
enum : int32_t {
  PTZ_CMD_SELF_CHECK = 1,
  PTZ_CMD_LEFT = 2,
  PTZ_CMD_RIGHT = 3,
  PTZ_CMD_UP = 4,
  PTZ_CMD_DOWN = 5,
  PTZ_CMD_KEEP_LEFT = 6,
  PTZ_CMD_KEEP_RIGHT = 7,
  PTZ_CMD_KEEP_UP = 8,
  PTZ_CMD_KEEP_DOWN = 9,
  PTZ_CMD_HORIZONTAL_SCAN = 11,
  PTZ_CMD_VERTICAL_SCAN = 12,
  PTZ_CMD_RESET = 14,
  PTZ_CMD_SET_PREST = 15,
  PTZ_CMD_MOVE_TRACK = 17,
  PTZ_CMD_MOVE_STATUS = 18,  // ptz_handle_cmd_get: the motor's busy status
  PTZ_CMD_STOP = 19,
};

// Argument of SDK_CMD_SYSTEM_PTZ_TURN_CMD.
struct SystemPtzCmd {
  int32_t type;
  int32_t reserved[2];  // left 0
  int32_t dx;
  int32_t dy;
  int32_t tracking;
  int32_t capture_lost;
  int32_t step;  // below 1: the configured each-step
  int32_t preset_h;
  int32_t preset_v;
  int32_t track_mode;  // 0 grid or person, 1 motion follow, 2 stepped
};
static_assert(sizeof(SystemPtzCmd) == 44);

// Saves the ptz section (the system module's system_ptz_param_save).
typedef int (*PtzParamSaveCallback)(SystemPtzParam *param);

// Keeps the section and the save callback and opens the motor; -1 for NULL.
int ptz_handle_init(SystemPtzParam *param, PtzParamSaveCallback save);
// Closes the motor; 0.
int ptz_handle_uninit();
// Registers the trackers and starts the "ptz" thread; 0 or -1.
int ptz_handle_start();
// Joins the thread; 0.
int ptz_handle_stop();
// One request (the fields of SystemPtzCmd); -1 for a type above 19, else 0.
int ptz_handle_cmd_set(int track_mode, int type, int step, int dx, int dy, int tracking, int capture_lost,
                       int preset_h, int preset_v);
// For PTZ_CMD_MOVE_STATUS the motor's busy status into out; 0.
int ptz_handle_cmd_get(int type, int *out);
// 1 once a self check has run since the last PTZ_CMD_SELF_CHECK request, else 0.
int ptz_self_check_status_get();
