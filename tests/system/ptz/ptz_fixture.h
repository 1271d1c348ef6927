#pragma once
// The pan/tilt service against the motor model, with the camera module's
// side on the SDK bus played by the fixture: the picture's mirror mode, the
// tracker registrations (kept, so a test calls the trackers as the detectors
// do), and SDK_CMD_SYSTEM_PTZ_TURN_CMD routed to ptz_handle_cmd_set as the
// system module does. The default settings of a board with pan/tilt; the
// motor model runs fast; saves of the position are counted.
#include <atomic>
#include <cstdint>

#include "camera_cmd.h"
#include "log_capture.h"
#include "motor_model.h"
#include "ptz_handle.h"
#include "temp_root.h"
#include "wait_until.h"

namespace camd::test {

class PtzTest : public RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static SystemPtzParam defaults();
  // Puts the motor and the stored position at (h, v).
  void place(int h, int v);
  // The motor stands at (x, y).
  bool motor_at(int x, int y, std::chrono::milliseconds limit = std::chrono::seconds(10));
  static bool motor_stands();

  SystemPtzParam param_ = defaults();
  LogCapture log_{root};

 public:
  // The camera module's rows and the turn command's row (the system module
  // replaces that one when it registers its own).
  static void install_camera();

  static std::atomic<int> mirror;
  static std::atomic<int> saves;
  static SystemPtzParam saved;
  static camera_motion_tracker_cb motion_tracker;
  static camera_person_tracker_cb person_tracker;
};

}  // namespace camd::test
