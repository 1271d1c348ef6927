// Pan/tilt in the system module: commands through the SDK bus move the motor,
// the position goes into system.json and the next start of the module (as
// after a restart of camd) brings the motor back to it.
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "ptz_fixture.h"
#include "sdk_cmd.h"
#include "start_param.h"
#include "system_module.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

class PtzSystemTest : public RootTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(host::host_motor_register(), 0);
    host::host_motor_set_rate(50);
    host::host_motor_place(300, 50);  // wherever the head stands at power-up
    system_cmd_register();
    PtzTest::install_camera();
  }
  void TearDown() override {
    stop();
    host::host_motor_unregister();
  }
  // The module's INIT and START for a board with pan/tilt only.
  void start() {
    SystemInitArg a{};
    a.system_capset = system_capset{1, 0, 0, 0, 0, 0, 0, 0, log_capset{1, 1, 4}};
    std::strcpy(a.dev_info.model_id, "QX4410B");
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_SYSTEM_INIT, &a), 0);
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_SYSTEM_START, nullptr), 0);
    started_ = true;
  }
  void stop() {
    if (!started_) return;
    SDK_Cmd_Impl(SDK_CMD_SYSTEM_STOP, nullptr);
    SDK_Cmd_Impl(SDK_CMD_SYSTEM_UNINIT, nullptr);
    started_ = false;
  }
  static int turn(int type, int step = 0, int h = 0, int v = 0) {
    SystemPtzCmd c{};
    c.type = type;
    c.step = step;
    c.preset_h = h;
    c.preset_v = v;
    return SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_TURN_CMD, &c);
  }
  static SystemPtzPlace place() {
    SystemPtzPlace p{};
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_PLACE_GET, &p), 0);
    return p;
  }
  bool stored(int h, int v) const {
    const std::string json = root.read("/mnt/config/json/system.json");
    return json.find("\"h_cur_pos\":\t" + std::to_string(h) + ",") != std::string::npos &&
           json.find("\"v_cur_pos\":\t" + std::to_string(v) + ",") != std::string::npos;
  }
  static bool motor_at(int x, int y, std::chrono::milliseconds limit = 10s) {
    return wait_until(
        [&] {
          const host::HostMotorState s = host::host_motor_state();
          return !s.moving && s.x == x && s.y == y;
        },
        limit);
  }

  bool started_ = false;
};

TEST_F(PtzSystemTest, CommandsMoveTheMotorAndThePositionOutlivesARestart) {
  start();
  // START returned once the self check had brought the head to the stored
  // (default) position.
  EXPECT_TRUE(motor_at(782, 133, 0ms));
  int32_t done = 0;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_SELF_CHECK_STATUS_GET, &done), 0);
  EXPECT_EQ(done, 1);

  ASSERT_EQ(turn(PTZ_CMD_LEFT, 100), 0);
  EXPECT_TRUE(motor_at(682, 133));
  EXPECT_TRUE(wait_until([&] { return stored(682, 133); }, 10s));
  ASSERT_EQ(turn(PTZ_CMD_SET_PREST, 0, 1000, 200), 0);
  EXPECT_TRUE(motor_at(1000, 200)) << host::host_motor_state().x << "," << host::host_motor_state().y << " moving "
                                   << host::host_motor_state().moving << " speed " << host::host_motor_state().speed;
  EXPECT_TRUE(wait_until([&] { return stored(1000, 200); }, 10s));
  EXPECT_EQ(place().h_cur_pos, 1000);
  EXPECT_EQ(place().v_cur_pos, 200);
  int32_t busy = -1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_TURN_STATUS, &busy), 0);
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(turn(20), -1);

  // A restart: the module loads system.json afresh; the head, moved meanwhile,
  // is homed and brought back.
  stop();
  host::host_motor_place(10, 260);
  start();
  EXPECT_TRUE(motor_at(1000, 200, 0ms));
  EXPECT_EQ(place().h_cur_pos, 1000);
}

// The person detector reports a person walking from the middle to the right
// edge of the picture: once the quiet time after the start's self check has
// passed, the head turns right with it, and after the tracking idle time it
// goes back to where it was set.
TEST_F(PtzSystemTest, APersonWalkingAcrossIsFollowedAndTheHeadReturns) {
  root.write("/mnt/config/json/system.json", R"({"ptz":{"tracke_reset_time":5000,"tracke_reset":1}})");
  start();
  ASSERT_TRUE(motor_at(782, 133, 0ms));
  ASSERT_NE(PtzTest::person_tracker, nullptr);
  std::this_thread::sleep_for(3100ms);  // the quiet time after the self check
  int x = 782;
  for (int centre : {320, 420, 520, 620}) {
    ASSERT_EQ(PtzTest::person_tracker(centre, 180), 0);
    x += centre >= 516 ? 160 : centre >= 386 ? 80 : 0;
    EXPECT_TRUE(motor_at(x, 133)) << centre;
  }
  EXPECT_EQ(x, 782 + 80 + 160 + 160);
  // Tracking moves are not saved; the head returns to the stored position.
  EXPECT_TRUE(stored(782, 133));
  EXPECT_TRUE(motor_at(782, 133, 30s));
}

// Settings beyond the motor in system.json take their defaults at the start
// and the file is saved with them; a setting command with such values is
// refused. Steps and tracking go on with the defaults.
TEST_F(PtzSystemTest, SettingsBeyondTheMotorTakeTheDefaultsAndThePanTiltStillWorks) {
  root.write("/mnt/config/json/system.json",
             R"({"ptz":{"speed":1e19,"h_total_step":-1,"v_total_step":70000,"h_each_step":99999999999,)"
             R"("v_each_step":2147483647}})");
  start();
  SystemPtzParam p{};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_CONF_GET, &p), 0);
  EXPECT_EQ(p.speed, 200u);
  EXPECT_EQ(p.h_total_step, 1564u);
  EXPECT_EQ(p.v_total_step, 266u);
  EXPECT_EQ(p.h_each_step, 80u);
  EXPECT_EQ(p.v_each_step, 30u);
  const std::string json = root.read("/mnt/config/json/system.json");
  EXPECT_NE(json.find("\"h_each_step\":\t80,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"speed\":\t200,"), std::string::npos) << json;
  EXPECT_TRUE(motor_at(782, 133, 0ms));

  SystemPtzParam bad = p;
  bad.h_each_step = 0x7FFFFFFFu;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_CONF_SET, &bad), -1);
  ASSERT_EQ(turn(PTZ_CMD_LEFT), 0);
  EXPECT_TRUE(motor_at(702, 133));
  EXPECT_EQ(host::host_motor_state().speed, 200);
  ASSERT_EQ(turn(PTZ_CMD_UP), 0);
  EXPECT_TRUE(motor_at(702, 163));
  std::this_thread::sleep_for(3100ms);  // the quiet time after a manual command
  ASSERT_NE(PtzTest::person_tracker, nullptr);
  ASSERT_EQ(PtzTest::person_tracker(600, 20), 0);
  EXPECT_TRUE(motor_at(702 + 160, 163));  // the default tracks across only
}

// After an abnormal end (the termination handler leaves the exit flag) the
// head stays where it is, and the camera starts all the same.
TEST_F(PtzSystemTest, AfterAnAbnormalEndTheHeadStaysWhereItIs) {
  root.write("/mnt/log/exit_flag", "");
  start();
  EXPECT_TRUE(motor_at(300, 50, 0ms));
  int32_t done = 0;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_SELF_CHECK_STATUS_GET, &done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(std::filesystem::exists(root.host("/mnt/log/exit_flag")));
}

}  // namespace
}  // namespace camd::test
