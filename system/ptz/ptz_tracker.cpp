/*
 * Turns detections into pan/tilt requests. Registration hands the two callbacks to the camera
 * side; each request they build travels as a SystemPtzCmd through SDK_Cmd_Impl to the system
 * module's dispatch, so nothing here touches the motor or keeps state.
 */
#include "ptz_tracker.h"

#include <cstdlib>

#include "camera_cmd.h"
#include "ptz_handle.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "utils_log.h"

namespace {

int send(SystemPtzCmd cmd) {
  const int ret = SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_TURN_CMD, &cmd);
  if (ret != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_SYSTEM_PTZ_TURN_CMD Error, ERRCODE: %d", ret);
    return -1;
  }
  return 0;
}

// Zeroing the rest leaves track_mode 0, the grid mode, unless the caller changes it.
SystemPtzCmd track(int dx, int dy) {
  SystemPtzCmd c{};
  c.type = PTZ_CMD_MOVE_TRACK;
  c.dx = dx;
  c.dy = dy;
  return c;
}

SystemPtzCmd step(int type, int steps) {
  SystemPtzCmd c{};
  c.type = type;
  c.step = steps;
  c.track_mode = 2;
  return c;
}

}  // namespace

int register_tracker_back() {
  camera_motion_tracker_reg motion{0, motion_tracker_back};
  int ret = SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_TRACKER_REGISTER, &motion);
  if (ret != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_MOTION_TRACKER_REGISTER Error, ERRCODE: %d", ret);
    return -1;
  }
  camera_person_tracker_reg person{people_tracker_back};
  ret = SDK_Cmd_Impl(SDK_CMD_PERSON_TRACKER_REGISTER, &person);
  if (ret != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_PERSON_TRACKER_REGISTER Error, ERRCODE: %d", ret);
    return -1;
  }
  LOG_I("register_tracker_back successful");
  return 0;
}

int people_tracker_back(int x, int y) { return send(track(x, y)); }

int motion_tracker_back(int type, int dx, int dy, int tracking, int capture_lost) {
  LOG_T("type:%d dx:%d dy:%d tracking:%d capture_lost:%d", type, dx, dy, tracking, capture_lost);
  switch (type) {
    case 0: return send(track(dx, dy));
    case 1: {
      SystemPtzCmd c = track(dx, dy);
      c.tracking = tracking;
      c.capture_lost = capture_lost;
      c.track_mode = 1;
      return send(c);
    }
    case 2: {
      // Against a 640 x 360 picture centred at (320, 180).
      const int ax = std::abs(dx - 320);
      if (ax >= 60) {
        // 5/12 step per pixel: dx 440 is 120 off centre and gives 50 steps right. The dead zone
        // keeps the count at 25 or more, clear of the values below 1 that select the configured
        // each-step.
        if (send(step(dx > 319 ? PTZ_CMD_RIGHT : PTZ_CMD_LEFT, ax * 5 / 12)) != 0) return -1;
      } else {
        LOG_D("dx2 < 60");
      }
      const int ay = std::abs(dy - 180);
      // A quarter step per pixel: dy 90 is 90 off centre and gives 22 steps up.
      if (ay >= 30) return send(step(dy > 179 ? PTZ_CMD_DOWN : PTZ_CMD_UP, ay / 4));
      LOG_D("dy2 < 30");
      return 0;
    }
    default: return 0;
  }
}
