/*
 * Connects the pan/tilt handle to the motor model and answers the camera commands it sends over
 * the SDK bus. The bus and the save callback take plain functions, so what they record lives in
 * static members, which tests read directly. Setup registers the command rows and the motor before
 * the handle is initialised; teardown stops the handle before the motor goes away.
 */
#include "ptz_fixture.h"

#include "sdk_cmd.h"
#include "system_cmd.h"

namespace camd::test {

std::atomic<int> PtzTest::mirror{0};
std::atomic<int> PtzTest::saves{0};
SystemPtzParam PtzTest::saved{};
camera_motion_tracker_cb PtzTest::motion_tracker = nullptr;
camera_person_tracker_cb PtzTest::person_tracker = nullptr;

namespace {

// The copy is made before the counter rises, so a test that has waited for the count finds the
// matching position in saved.
int save(SystemPtzParam *p) {
  PtzTest::saved = *p;
  ++PtzTest::saves;
  return 0;
}

int camera_row(int code, void *arg) {
  switch (code) {
    case SDK_CMD_CAMERA_VENC_MIRROR_GET: *static_cast<int *>(arg) = PtzTest::mirror.load(); return 0;
    case SDK_CMD_CAMERA_MOTION_TRACKER_REGISTER:
      PtzTest::motion_tracker = static_cast<camera_motion_tracker_reg *>(arg)->callback;
      return 0;
    case SDK_CMD_PERSON_TRACKER_REGISTER:
      PtzTest::person_tracker = static_cast<camera_person_tracker_reg *>(arg)->callback;
      return 0;
    default: return -1;
  }
}

int turn_row(int, void *arg) {
  const auto *c = static_cast<const SystemPtzCmd *>(arg);
  return ptz_handle_cmd_set(c->track_mode, c->type, c->step, c->dx, c->dy, c->tracking, c->capture_lost, c->preset_h,
                            c->preset_v);
}

}  // namespace

// The values are positional and must follow the field order of SystemPtzParam. 782 and 133 are
// half of 1564 and 266, and SetUp places the motor there too.
SystemPtzParam PtzTest::defaults() {
  return SystemPtzParam{1, 200, 1564, 266, 782, 133, 80, 30, 782, 133, 3, 30000, 1};
}

// Clears the mirror mode, the save count and both callbacks, since static members would otherwise
// carry over from the previous test.
void PtzTest::install_camera() {
  mirror = 0;
  saves = 0;
  motion_tracker = nullptr;
  person_tracker = nullptr;
  for (int code :
       {SDK_CMD_CAMERA_VENC_MIRROR_GET, SDK_CMD_CAMERA_MOTION_TRACKER_REGISTER, SDK_CMD_PERSON_TRACKER_REGISTER})
    sdk_cmd_register(code, camera_row, 1);
  sdk_cmd_register(SDK_CMD_SYSTEM_PTZ_TURN_CMD, turn_row, 1);
}

void PtzTest::SetUp() {
  install_camera();
  ASSERT_EQ(host::host_motor_register(), 0);
  host::host_motor_set_rate(50);  // 10000 steps per second at speed 200
  // Must come before the init, so that the handle starts with a stored position that agrees with
  // the motor's.
  place(782, 133);
  ASSERT_EQ(ptz_handle_init(&param_, save), 0);
}

void PtzTest::TearDown() {
  ptz_handle_stop();
  ptz_handle_uninit();
  host::host_motor_unregister();
}

void PtzTest::place(int h, int v) {
  host::host_motor_place(h, v);
  param_.h_cur_pos = static_cast<uint32_t>(h);
  param_.v_cur_pos = static_cast<uint32_t>(v);
}

bool PtzTest::motor_at(int x, int y, std::chrono::milliseconds limit) {
  return wait_until(
      [&] {
        // Motion and position come from one snapshot, so a motor merely passing through (x, y)
        // does not count as having arrived.
        const host::HostMotorState s = host::host_motor_state();
        return !s.moving && s.x == x && s.y == y;
      },
      limit);
}

bool PtzTest::motor_stands() { return !host::host_motor_state().moving; }

}  // namespace camd::test
