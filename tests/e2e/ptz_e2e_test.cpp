// The camd program with a pan/tilt head: the start's self check brings the
// head to the stored position, and after a restart of camd (the head moved by
// hand meanwhile) it is brought back there; a person walking through the
// scene turns the head towards it.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "camd_process.h"
#include "temp_root.h"
#include "wait_until.h"

namespace {

using camd::test::CamdProcess;
using camd::test::wait_until;
using namespace std::chrono_literals;

// The motor model's position file (platform/host/motor/motor_model.h):
// "x y moving".
constexpr const char *kPosition = "/var/lib/hostmotor/position";

class PtzE2E : public camd::test::RootTest {
 protected:
  bool head_at(const std::string &expected) const { return root.read(kPosition) == expected; }
  void stop(CamdProcess &camd) {
    ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
    int status = 0;
    EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 30s));
  }
};

TEST_F(PtzE2E, HeadReturnsToTheStoredPositionAfterARestart) {
  root.write("/mnt/config/json/app.json", R"({"capset":{"system_capset":{"ptz":1}}})");
  root.write("/mnt/config/json/system.json", R"({"ptz":{"h_cur_pos":500,"v_cur_pos":100}})");
  root.write(kPosition, "1200 20 0\n");  // where the head stands at power-up
  {
    CamdProcess camd(root.host("/tmp/camd.out"));
    if (camd.no_namespace()) GTEST_SKIP() << "no network namespace can be made here";
    ASSERT_TRUE(wait_until([&] { return head_at("500 100 0\n"); }, 120s)) << root.read(kPosition);
    EXPECT_NE(root.read("/tmp/camd.out").find("jb_motor_message.x:0, jb_motor_message.y:0"), std::string::npos);
    stop(camd);
  }
  // Turned by hand while camd was down; a clean restart.
  root.write(kPosition, "10 250 0\n");
  std::filesystem::remove(root.host("/mnt/log/exit_flag"));
  CamdProcess camd(root.host("/tmp/camd2.out"));
  ASSERT_TRUE(
      wait_until([&] { return root.read("/tmp/camd2.out").find("jb_motor_message.x:0") != std::string::npos; }, 120s))
      << root.read("/tmp/camd2.out");
  EXPECT_TRUE(wait_until([&] { return head_at("500 100 0\n"); }, 60s)) << root.read(kPosition);
  stop(camd);
}

TEST_F(PtzE2E, HeadTurnsTowardsAPersonWalkingThroughTheScene) {
  root.write("/mnt/config/json/app.json",
             R"({"capset":{"system_capset":{"ptz":1},)"
             R"("camera_capset":{"ai_capset":{"personDet":1,"personTrack":1}}}})");
  root.write("/mnt/config/json/system.json", R"({"ptz":{"h_cur_pos":500,"v_cur_pos":100}})");
  root.write("/mnt/config/json/camera.json", R"({"personDet_info":{"enable":1,"tracker_enable":1}})");
  // Along the left edge of the picture, where the grid asks for a turn.
  root.write("/etc/imp/persons.conf", "person = 240 420 4 100,300 360,300\n");
  root.write(kPosition, "500 100 0\n");
  CamdProcess camd(root.host("/tmp/camd.out"));
  if (camd.no_namespace()) GTEST_SKIP() << "no network namespace can be made here";
  // The start's self check homes the head and brings it back; tracking may
  // follow 3 s after it.
  ASSERT_TRUE(
      wait_until([&] { return root.read("/tmp/camd.out").find("jb_motor_message.x:0") != std::string::npos; }, 120s))
      << root.read("/tmp/camd.out");
  ASSERT_TRUE(wait_until([&] { return head_at("500 100 0\n"); }, 120s)) << root.read(kPosition);
  EXPECT_TRUE(wait_until(
      [&] {
        int x = 0, y = 0, moving = 0;
        return std::sscanf(root.read(kPosition).c_str(), "%d %d %d", &x, &y, &moving) == 3 && x != 500;
      },
      120s))
      << root.read(kPosition) << root.read("/tmp/camd.out");
  stop(camd);
}

}  // namespace
