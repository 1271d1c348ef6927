// The pan/tilt control: manual commands on the "ptz" thread, mirror and flip,
// the quiet time before tracking, the return to the manual position, the
// trackers the detectors call. Its time rules run on a clock of the test.
#include "ptz_handle.h"

#include <thread>

#include "ptz_clock.h"
#include "ptz_fixture.h"
#include "ptz_gpio.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

std::atomic<int64_t> g_now{1'000'000};
std::atomic<int> g_reads{0};  // reads of the clock

int64_t test_clock() {
  ++g_reads;
  return g_now.load();
}

class PtzHandleTest : public PtzTest {
 protected:
  void SetUp() override {
    g_now = 1'000'000;
    g_reads = 0;
    ptz_clock_use(test_clock);
    PtzTest::SetUp();
  }
  void TearDown() override {
    PtzTest::TearDown();
    ptz_clock_use(nullptr);
  }
  int cmd(int type, int step = 0, int h = 0, int v = 0) { return ptz_handle_cmd_set(0, type, step, 0, 0, 0, 0, h, v); }
  // A manual command, done and stamped by the "ptz" thread (the stamp is the
  // thread's only reading of the clock then).
  void manual(int type, int step, int h, int v) {
    const int reads = g_reads.load();
    ASSERT_EQ(cmd(type, step, h, v), 0);
    ASSERT_TRUE(wait_until([&] { return g_reads.load() > reads; }, 10s));
  }
  // A person at (x, y) of the picture, as the person detector reports it.
  void person_at(int x, int y) {
    ASSERT_NE(person_tracker, nullptr);
    person_tracker(x, y);
  }
};

// "Left" is left in the picture: a mirrored picture swaps left and right, a
// flipped one up and down.
TEST_F(PtzHandleTest, MirrorAndFlipRemapManualDirections) {
  ASSERT_EQ(ptz_handle_start(), 0);
  struct Case {
    int mirror, type, step, h, v;
  } cases[] = {
      {0, PTZ_CMD_LEFT, 50, 732, 133},     {1, PTZ_CMD_LEFT, 50, 832, 133}, {1, PTZ_CMD_RIGHT, 50, 732, 133},
      {1, PTZ_CMD_UP, 0, 782, 163},        {2, PTZ_CMD_UP, 0, 782, 103},    {2, PTZ_CMD_LEFT, 50, 732, 133},
      {3, PTZ_CMD_LEFT, 50, 832, 133},     {3, PTZ_CMD_DOWN, 0, 782, 163},  {1, PTZ_CMD_KEEP_LEFT, 0, 1564, 133},
      {2, PTZ_CMD_KEEP_DOWN, 0, 782, 266},
  };
  for (const Case &c : cases) {
    place(782, 133);
    mirror = c.mirror;
    ASSERT_EQ(cmd(c.type, c.step), 0);
    EXPECT_TRUE(motor_at(c.h, c.v)) << "mirror " << c.mirror << " type " << c.type;
    EXPECT_TRUE(wait_until([&] { return param_.h_cur_pos == static_cast<uint32_t>(c.h); }, 5s));
  }
}

TEST_F(PtzHandleTest, TrackingWaitsThreeSecondsAfterAManualCommand) {
  ASSERT_EQ(ptz_handle_start(), 0);
  // Before any manual command tracking is never allowed.
  g_now += 100'000;
  person_at(600, 180);
  EXPECT_TRUE(motor_at(782, 133, 0ms));

  manual(PTZ_CMD_LEFT, 10, 0, 0);
  ASSERT_TRUE(motor_at(772, 133));
  g_now += 2999;
  person_at(600, 180);
  EXPECT_TRUE(motor_at(772, 133, 0ms));
  g_now += 1;
  person_at(600, 180);
  EXPECT_TRUE(motor_at(772 + 160, 133));
  // Tracking moves are not saved.
  EXPECT_EQ(saved.h_cur_pos, 772u);
}

// After the tracking idle time the camera goes back to where the last manual
// command left it, when so configured.
TEST_F(PtzHandleTest, ReturnToTheManualPositionAfterTrackingRests) {
  for (uint32_t reset : {1u, 0u}) {
    SCOPED_TRACE(reset);
    param_.tracke_reset = reset;
    param_.tracke_reset_time = 30000;
    place(782, 133);
    ASSERT_EQ(ptz_handle_start(), 0);
    manual(PTZ_CMD_LEFT, 100, 0, 0);
    ASSERT_TRUE(motor_at(682, 133));
    g_now += 3000;
    person_at(600, 180);
    ASSERT_TRUE(motor_at(842, 133));

    g_now += 29999;
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(motor_at(842, 133, 0ms));
    const int reads = g_reads.load();
    g_now += 1;
    ASSERT_TRUE(wait_until([&] { return g_reads.load() > reads; }, 10s));  // the thread looked
    if (reset == 1) {
      EXPECT_TRUE(motor_at(682, 133));
      EXPECT_TRUE(log_.contains("]**************** ptz restore h_manual_step: 682, v_manual_step: 133"));
    } else {
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(motor_at(842, 133, 0ms));
    }
    ptz_handle_stop();
  }
}

TEST_F(PtzHandleTest, APresetIsWhereTrackingReturnsTo) {
  ASSERT_EQ(ptz_handle_start(), 0);
  manual(PTZ_CMD_SET_PREST, 0, 500, 100);
  ASSERT_TRUE(motor_at(500, 100));
  EXPECT_EQ(saved.h_cur_pos, 500u);
  g_now += 3000;
  person_at(10, 180);
  ASSERT_TRUE(motor_at(340, 100));
  g_now += 30000;
  EXPECT_TRUE(motor_at(500, 100));
}

TEST_F(PtzHandleTest, TypesOutOfRangeAreRefusedAndChangeNothing) {
  ASSERT_EQ(ptz_handle_start(), 0);
  manual(PTZ_CMD_LEFT, 10, 0, 0);
  ASSERT_TRUE(motor_at(772, 133));
  for (int type : {20, 100, -1}) EXPECT_EQ(cmd(type, 10), -1) << type;
  // A refused request did not reset the quiet time's start nor block tracking.
  g_now += 3000;
  person_at(600, 180);
  EXPECT_TRUE(motor_at(932, 133));
  // Types within range without an action are taken and reported by the thread.
  EXPECT_EQ(cmd(13), 0);
  EXPECT_TRUE(wait_until([&] { return log_.contains("]ptz cmd error[13]"); }, 10s));
  EXPECT_TRUE(motor_at(932, 133, 0ms));
}

TEST_F(PtzHandleTest, SelfCheckStatusFollowsTheRequest) {
  EXPECT_EQ(ptz_self_check_status_get(), 0);
  ASSERT_EQ(ptz_handle_start(), 0);
  host::host_motor_place(0, 0);
  ASSERT_EQ(cmd(PTZ_CMD_SELF_CHECK), 0);
  ASSERT_TRUE(wait_until([] { return ptz_self_check_status_get() == 1; }, 10s));
  EXPECT_TRUE(motor_at(782, 133));
  // A new request clears it until that check has run.
  host::host_motor_set_rate(0.05);  // homing from the middle takes long
  ASSERT_EQ(cmd(PTZ_CMD_SELF_CHECK), 0);
  EXPECT_EQ(ptz_self_check_status_get(), 0);
  host::host_motor_set_rate(50);
  ASSERT_TRUE(wait_until([] { return ptz_self_check_status_get() == 1; }, 10s));
}

// The stepped motion tracker turns manual steps towards the picture's centre;
// the follow tracker moves at once; unknown tracker types do nothing.
TEST_F(PtzHandleTest, MotionTrackerTypes) {
  ASSERT_EQ(ptz_handle_start(), 0);
  ASSERT_NE(motion_tracker, nullptr);
  ASSERT_TRUE(log_.contains("]register_tracker_back successful"));
  EXPECT_EQ(motion_tracker(2, 500, 200, 0, 0), 0);  // right by 180 * 5 / 12 = 75; dy within 30
  EXPECT_TRUE(motor_at(857, 133));
  EXPECT_EQ(motion_tracker(2, 300, 60, 0, 0), 0);  // dx within 60; up by 120 / 4 = 30
  EXPECT_TRUE(motor_at(857, 163));
  EXPECT_EQ(motion_tracker(7, 600, 300, 1, 0), 0);
  manual(PTZ_CMD_STOP, 0, 0, 0);
  g_now += 3000;
  EXPECT_EQ(motion_tracker(1, 100, 0, 1, 0), 0);  // follow: 50 steps
  EXPECT_TRUE(motor_at(907, 163));
}

TEST_F(PtzHandleTest, ScanRunsUntilStop) {
  host::host_motor_set_rate(0.5);
  ASSERT_EQ(ptz_handle_start(), 0);
  ASSERT_EQ(cmd(PTZ_CMD_HORIZONTAL_SCAN), 0);
  ASSERT_TRUE(wait_until([] { return ptz_gpio_scans_running() == 1 && !motor_stands(); }, 10s));
  int busy = 0;
  EXPECT_EQ(ptz_handle_cmd_get(PTZ_CMD_MOVE_STATUS, &busy), 0);
  EXPECT_EQ(busy, 1);
  ASSERT_EQ(cmd(PTZ_CMD_STOP), 0);
  ASSERT_TRUE(wait_until([] { return ptz_gpio_scans_running() == 0; }, 10s));
  EXPECT_TRUE(motor_stands());
  EXPECT_EQ(ptz_handle_cmd_get(PTZ_CMD_MOVE_STATUS, &busy), 0);
  EXPECT_EQ(busy, 0);
}

}  // namespace
}  // namespace camd::test
