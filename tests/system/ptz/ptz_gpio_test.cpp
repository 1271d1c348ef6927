// The motor backend against the motor model: manual moves and their saves,
// preset, self check, calibration, scans, tracking moves, a closed device.
#include "ptz_gpio.h"

#include <filesystem>
#include <string>
#include <thread>

#include "motor_ioctl.h"
#include "ptz_fixture.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using host::host_motor_calls;
using host::host_motor_clear_calls;
using host::host_motor_state;
using host::HostMotorCall;

class PtzGpioTest : public PtzTest {
 protected:
  // The moves the motor got since the last clear.
  static std::vector<HostMotorCall> moves() {
    std::vector<HostMotorCall> out;
    for (const HostMotorCall &c : host_motor_calls())
      if (c.request == MOTOR_MOVE) out.push_back(c);
    return out;
  }
  static int last_speed() {
    int s = -1;
    for (const HostMotorCall &c : host_motor_calls())
      if (c.request == MOTOR_SPEED) s = c.a;
    return s;
  }
};

// Steps (0: the each-step) end at the ends of travel, the motor with them,
// and every manual move is saved.
TEST_F(PtzGpioTest, StepsAndKeepMovesStopAtTheEndsAndAreSaved) {
  struct Case {
    const char *name;
    int (*op)();
    int h0, v0, h, v;
  } cases[] = {
      {"left 0 from 30", [] { return ptz_gpio_turn_left(0); }, 30, 100, 0, 100},
      {"right 100", [] { return ptz_gpio_turn_right(100); }, 1500, 100, 1564, 100},
      {"right 0", [] { return ptz_gpio_turn_right(0); }, 700, 100, 780, 100},
      {"up 0", [] { return ptz_gpio_turn_up(0); }, 700, 100, 700, 130},
      {"up 50 near top", [] { return ptz_gpio_turn_up(50); }, 700, 250, 700, 266},
      {"down -3", [] { return ptz_gpio_turn_down(-3); }, 700, 20, 700, 0},
      {"keep left", ptz_gpio_keep_turn_left, 900, 100, 0, 100},
      {"keep right", ptz_gpio_keep_turn_right, 900, 100, 1564, 100},
      {"keep up", ptz_gpio_keep_turn_up, 900, 100, 900, 266},
      {"keep down", ptz_gpio_keep_turn_down, 900, 100, 900, 0},
  };
  for (const Case &c : cases) {
    place(c.h0, c.v0);
    const int before = saves.load();
    ASSERT_EQ(c.op(), 0) << c.name;
    EXPECT_EQ(param_.h_cur_pos, static_cast<uint32_t>(c.h)) << c.name;
    EXPECT_EQ(param_.v_cur_pos, static_cast<uint32_t>(c.v)) << c.name;
    EXPECT_EQ(saves.load(), before + 1) << c.name;
    EXPECT_EQ(saved.h_cur_pos, static_cast<uint32_t>(c.h)) << c.name;
    EXPECT_TRUE(motor_at(c.h, c.v)) << c.name;
  }
}

// A preset past the travel ends at its ends; the speed is the configured one.
TEST_F(PtzGpioTest, PresetMovesToTheClampedPosition) {
  struct Case {
    int h, v, eh, ev;
  } cases[] = {{100, 200, 100, 200}, {5000, -7, 1564, 0}, {-1, 999, 0, 266}};
  for (const Case &c : cases) {
    host_motor_clear_calls();
    ASSERT_EQ(ptz_gpio_set_prest(c.h, c.v), 0);
    EXPECT_EQ(param_.h_cur_pos, static_cast<uint32_t>(c.eh));
    EXPECT_EQ(param_.v_cur_pos, static_cast<uint32_t>(c.ev));
    EXPECT_TRUE(motor_at(c.eh, c.ev)) << c.h << "," << c.v;
    EXPECT_EQ(last_speed(), 200);
  }
}

// After an abnormal end the camera keeps its position: the flag goes, nothing
// moves.
TEST_F(PtzGpioTest, SelfCheckAfterAnAbnormalEndDoesNotMove) {
  root.write("/mnt/log/exit_flag", "");
  host_motor_clear_calls();
  EXPECT_EQ(ptz_gpio_self_check(), -1);
  EXPECT_FALSE(std::filesystem::exists(root.host("/mnt/log/exit_flag")));
  EXPECT_TRUE(host_motor_calls().empty());
  EXPECT_TRUE(log_.contains("]unlink /mnt/log/exit_flag successful"));
}

// The self check homes the motor and brings it back to the stored position,
// which stays as it was (a stored position past the travel ends at its end).
TEST_F(PtzGpioTest, SelfCheckHomesAndReturnsToTheStoredPosition) {
  host::host_motor_place(1000, 200);  // where the motor really is
  param_.h_cur_pos = 400;
  param_.v_cur_pos = 60;
  host_motor_clear_calls();
  ASSERT_EQ(ptz_gpio_self_check(), 0);
  EXPECT_TRUE(motor_at(400, 60));
  ASSERT_FALSE(host_motor_calls().empty());
  EXPECT_EQ(host_motor_calls()[0].request, MOTOR_RESET);
  EXPECT_EQ(param_.h_cur_pos, 400u);
  EXPECT_EQ(saves.load(), 0);

  param_.h_cur_pos = 9000;
  ASSERT_EQ(ptz_gpio_self_check(), 0);
  EXPECT_TRUE(motor_at(1564, 60));
}

TEST_F(PtzGpioTest, CalibrationEndsInTheMiddleAndIsSaved) {
  host::host_motor_place(100, 250);
  ASSERT_EQ(ptz_gpio_reset(), 0);
  EXPECT_TRUE(motor_at(782, 133));
  EXPECT_EQ(param_.h_cur_pos, 782u);
  EXPECT_EQ(param_.v_cur_pos, 133u);
  EXPECT_EQ(saves.load(), 1);
}

// A stop ends a scan where the motor stands: the scan makes no further sweep.
TEST_F(PtzGpioTest, StopEndsAScanWithoutAnotherSweep) {
  host::host_motor_set_rate(0.5);  // 100 steps per second: a sweep takes seconds
  std::thread([] { ptz_gpio_horizontal_scan(); }).detach();
  ASSERT_TRUE(wait_until([] { return host_motor_state().moving && host_motor_state().target_x == 0; }, 10s));
  ASSERT_EQ(ptz_gpio_keep_stop(), 0);
  ASSERT_TRUE(wait_until([] { return ptz_gpio_scans_running() == 0; }, 10s));
  const host::HostMotorState s = host_motor_state();
  EXPECT_FALSE(s.moving);
  EXPECT_GT(s.x, 0);
  EXPECT_EQ(param_.h_cur_pos, static_cast<uint32_t>(s.x));
}

TEST_F(PtzGpioTest, BusyStatusFollowsTheMotor) {
  host::host_motor_set_rate(0.5);
  int status = -1;
  ASSERT_EQ(ptz_gpio_get_move_track(&status), 0);
  EXPECT_EQ(status, 0);
  ptz_gpio_turn_left(500);
  ASSERT_EQ(ptz_gpio_get_move_track(&status), 0);
  EXPECT_EQ(status, 1);
  ptz_gpio_keep_stop();
}

// Grid tracking against a 640 x 360 picture: steps by cell, speed by |dx|,
// mirror compensation; the position is kept but not saved.
TEST_F(PtzGpioTest, GridTrackingMoves) {
  struct Case {
    int mirror, direction, dx, dy, x, y, speed;
  } cases[] = {
      {0, 3, 300, 180, 0, 0, 500},     // the middle: no move, but at speed 500
      {0, 3, 10, 10, -160, 60, 100},   // far left and top: two steps each
      {0, 3, 200, 100, -80, 30, 500},  // one step each
      {0, 3, 450, 250, 80, -30, 500},   {0, 3, 600, 340, 160, -60, 500},
      {0, 1, 600, 340, 160, 0, 500},    // horizontal only
      {0, 2, 600, 340, 0, -60, 500},    // vertical only
      {3, 3, 600, 340, -160, 60, 500},  // mirrored and flipped: a right is a left
      {1, 3, 600, 340, -160, -60, 500}, {2, 3, 600, 340, 160, 60, 500},
      {0, 3, 30, 180, -160, 0, 200},    {0, 3, 45, 180, -160, 0, 300},
  };
  for (const Case &c : cases) {
    place(782, 133);
    mirror = c.mirror;
    param_.tracke_direction = static_cast<uint32_t>(c.direction);
    host_motor_clear_calls();
    ASSERT_EQ(ptz_gpio_set_move_track(0, c.dx, c.dy, 0, 0), 0);
    const auto mv = moves();
    ASSERT_EQ(mv.size(), 1u) << c.dx << "," << c.dy;
    EXPECT_EQ(mv[0].a, c.x) << c.mirror << " " << c.dx;
    EXPECT_EQ(mv[0].b, c.y) << c.mirror << " " << c.dy;
    EXPECT_EQ(last_speed(), c.speed) << c.dx;
    EXPECT_EQ(param_.h_cur_pos, static_cast<uint32_t>(782 + c.x));
    EXPECT_EQ(param_.v_cur_pos, static_cast<uint32_t>(133 + c.y));
    EXPECT_TRUE(motor_at(782 + c.x, 133 + c.y));
  }
  EXPECT_EQ(saves.load(), 0);
}

TEST_F(PtzGpioTest, GridTrackingStaysInsideTheTravelAndWaitsForAStandingMotor) {
  place(50, 10);
  ASSERT_EQ(ptz_gpio_set_move_track(0, 10, 350, 0, 0), 0);
  EXPECT_TRUE(motor_at(0, 0));
  EXPECT_EQ(param_.h_cur_pos, 0u);

  host::host_motor_set_rate(0.5);
  ptz_gpio_turn_right(1000);
  host_motor_clear_calls();
  EXPECT_EQ(ptz_gpio_set_move_track(0, 600, 180, 0, 0), -1);
  EXPECT_TRUE(moves().empty());
  ptz_gpio_keep_stop();
}

// Grid steps of twice an each-step that does not fit an int still go the
// way of the cell, to the end of the travel.
TEST_F(PtzGpioTest, GridTrackingWithHugeEachStepsGoesTheRightWay) {
  struct Case {
    uint32_t each;
    int dx, dy, h, v;
  } cases[] = {
      {0x7FFFFFFFu, 10, 10, 0, 266},      {0x7FFFFFFFu, 600, 340, 1564, 0},
      {0xFFFFFFFFu, 10, 10, 0, 266},      {0xFFFFFFFFu, 600, 340, 1564, 0},
      {0x40000000u, 600, 10, 1564, 266},  {0x40000000u, 10, 340, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.each) + " " + std::to_string(c.dx));
    place(782, 133);
    param_.h_each_step = param_.v_each_step = c.each;
    param_.tracke_direction = 3;
    ASSERT_EQ(ptz_gpio_set_move_track(0, c.dx, c.dy, 0, 0), 0);
    EXPECT_EQ(param_.h_cur_pos, static_cast<uint32_t>(c.h));
    EXPECT_EQ(param_.v_cur_pos, static_cast<uint32_t>(c.v));
    EXPECT_TRUE(motor_at(c.h, c.v));
  }
}

// Motion follow: a small offset does not start a stopped (slow) motor, but
// keeps a running one going at a lower speed.
TEST_F(PtzGpioTest, FollowHasHysteresisOnTheSpeedInForce) {
  // A tiny offset stops the follow: the speed in force becomes the slow one.
  ASSERT_EQ(ptz_gpio_set_move_track(1, 5, 0, 1, 0), 0);
  host_motor_clear_calls();
  ASSERT_EQ(ptz_gpio_set_move_track(1, 30, 0, 1, 0), 0);
  EXPECT_TRUE(moves().empty());
  EXPECT_TRUE(motor_stands());

  // A large one starts it at 650, then |dx| = 30 goes on with 15 steps at 200.
  ASSERT_EQ(ptz_gpio_set_move_track(1, 120, 0, 1, 0), 0);
  EXPECT_EQ(last_speed(), 650);
  ASSERT_TRUE(motor_at(782 + 60, 133));
  ASSERT_EQ(ptz_gpio_set_move_track(1, 70, 0, 1, 0), 0);  // 600: the fast table
  EXPECT_EQ(last_speed(), 600);
  ASSERT_TRUE(motor_at(782 + 95, 133));
  host_motor_clear_calls();
  ASSERT_EQ(ptz_gpio_set_move_track(1, -30, 0, 1, 0), 0);
  EXPECT_EQ(last_speed(), 200);
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_EQ(moves()[0].a, -15);
  EXPECT_TRUE(motor_at(782 + 80, 133));
  EXPECT_EQ(saves.load(), 0);
}

TEST_F(PtzGpioTest, FollowStepsAreLimitedAndMirrored) {
  mirror = 1;
  host_motor_clear_calls();
  ASSERT_EQ(ptz_gpio_set_move_track(1, 500, 0, 1, 0), 0);
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_EQ(moves()[0].a, -100);
}

// A lost capture turns fast towards where it was lost, then waits for the
// motor to stand before a plain request may stop it.
TEST_F(PtzGpioTest, LostCaptureLatchesUntilTheMotorStands) {
  host_motor_clear_calls();
  ASSERT_EQ(ptz_gpio_set_move_track(1, -200, 0, 0, 1), 0);
  EXPECT_EQ(last_speed(), 650);
  ASSERT_EQ(moves().size(), 1u);
  EXPECT_EQ(moves()[0].a, -100);
  ASSERT_TRUE(motor_at(682, 133));
  // First plain request: clears the latch, nothing else.
  host_motor_clear_calls();
  ASSERT_EQ(ptz_gpio_set_move_track(1, 0, 0, 0, 0), 0);
  EXPECT_TRUE(host_motor_calls().empty());
  // The next one stops (once).
  ASSERT_EQ(ptz_gpio_set_move_track(1, 0, 0, 0, 0), 0);
  ASSERT_EQ(ptz_gpio_set_move_track(1, 0, 0, 0, 0), 0);
  const auto calls = host_motor_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].request, MOTOR_STOP);
}

TEST_F(PtzGpioTest, OtherTrackModesDoNothing) {
  host_motor_clear_calls();
  EXPECT_EQ(ptz_gpio_set_move_track(2, 600, 300, 1, 0), 0);
  EXPECT_TRUE(moves().empty());
}

// Without the device nothing moves and every operation says so.
TEST_F(PtzGpioTest, ClosedDeviceRefusesEverything) {
  ptz_gpio_uninit();
  host_motor_clear_calls();
  int status = 0;
  const int results[] = {ptz_gpio_turn_left(0),
                         ptz_gpio_turn_right(0),
                         ptz_gpio_turn_up(0),
                         ptz_gpio_turn_down(0),
                         ptz_gpio_keep_turn_left(),
                         ptz_gpio_keep_turn_right(),
                         ptz_gpio_keep_turn_up(),
                         ptz_gpio_keep_turn_down(),
                         ptz_gpio_self_check(),
                         ptz_gpio_horizontal_scan(),
                         ptz_gpio_vertical_scan(),
                         ptz_gpio_reset(),
                         ptz_gpio_set_prest(1, 1),
                         ptz_gpio_set_move_track(0, 600, 10, 0, 0),
                         ptz_gpio_get_move_track(&status),
                         ptz_gpio_keep_stop()};
  for (int r : results) EXPECT_EQ(r, -1);
  EXPECT_TRUE(host_motor_calls().empty());
  EXPECT_EQ(saves.load(), 0);
  EXPECT_EQ(ptz_gpio_init(nullptr, nullptr), -1);
}

}  // namespace
}  // namespace camd::test
