// The pan/tilt motor model: moves take time at the speed in force, travel ends
// at the limits, stops and homing, and the driver's records.
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "devnode.h"
#include "motor_ioctl.h"
#include "motor_model.h"
#include "temp_root.h"
#include "wait_until.h"

namespace camd::host {
namespace {

using namespace std::chrono_literals;
using test::wait_until;

class MotorModelTest : public test::RootTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(host_motor_register(), 0);
    fd_ = devnode_open(MOTOR_NODE, O_RDONLY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    devnode_close(fd_);
    host_motor_unregister();
  }
  int ioctl(unsigned long request, void *arg = nullptr) { return devnode_ioctl(fd_, request, arg); }
  int move(int x, int y) {
    MotorSteps s{x, y};
    return ioctl(MOTOR_MOVE, &s);
  }
  int speed(int32_t v) { return ioctl(MOTOR_SPEED, &v); }
  MotorMessage status() {
    MotorMessage m{};
    EXPECT_EQ(ioctl(MOTOR_GET_STATUS, &m), 0);
    return m;
  }
  bool stands_at(int x, int y) {
    return wait_until(
        [&] {
          const MotorMessage m = status();
          return m.status == 0 && m.x == x && m.y == y;
        },
        10s);
  }

  int fd_ = -1;
};

// A long move at a slow rate is still under way right after it began; a stop
// leaves the motor between start and target, standing.
TEST_F(MotorModelTest, MovesTakeTimeAndStopWhereTheyAre) {
  host_motor_set_rate(0.1);  // speed 200: 20 steps per second
  host_motor_place(100, 10);
  ASSERT_EQ(speed(200), 0);
  ASSERT_EQ(move(1000, 0), 0);
  MotorMessage m = status();
  EXPECT_EQ(m.status, 1);
  EXPECT_LT(m.x, 1100);
  EXPECT_EQ(host_motor_state().target_x, 1100);
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(ioctl(MOTOR_STOP), 0);
  m = status();
  EXPECT_EQ(m.status, 0);
  EXPECT_GT(m.x, 100);
  EXPECT_LT(m.x, 1100);
  EXPECT_EQ(m.y, 10);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(status().x, m.x);  // stays where it stopped
}

TEST_F(MotorModelTest, TravelEndsAtTheLimits) {
  host_motor_set_rate(100);
  host_motor_set_limits(500, 80);
  struct Case {
    int x0, y0, dx, dy, x, y;
  } cases[] = {
      {100, 40, 1000, 0, 500, 40},  // past the right end
      {100, 40, -1000, 0, 0, 40},   // past the left end
      {100, 40, 0, 100, 100, 80},   // past the top
      {100, 40, 0, -100, 100, 0},   // past the bottom
      {100, 40, 50, -10, 150, 30},  // within
  };
  for (const Case &c : cases) {
    host_motor_place(c.x0, c.y0);
    ASSERT_EQ(move(c.dx, c.dy), 0);
    EXPECT_TRUE(stands_at(c.x, c.y)) << c.dx << "," << c.dy << " -> " << status().x << "," << status().y;
  }
}

// A move naming one axis leaves the other axis's running move going.
TEST_F(MotorModelTest, ZeroComponentLeavesTheOtherAxisRunning) {
  host_motor_set_rate(0.5);  // 100 steps per second at speed 200
  host_motor_place(0, 0);
  ASSERT_EQ(speed(200), 0);
  ASSERT_EQ(move(60, 0), 0);
  ASSERT_EQ(move(0, 20), 0);
  EXPECT_EQ(host_motor_state().target_x, 60);
  EXPECT_EQ(host_motor_state().target_y, 20);
  EXPECT_TRUE(stands_at(60, 20));
}

TEST_F(MotorModelTest, SpeedOutOfRangeIsRefusedAndKeepsTheSpeed) {
  ASSERT_EQ(speed(300), 0);
  for (int32_t bad : {0, -5, kMotorMaxSpeed + 1}) {
    EXPECT_EQ(speed(bad), -1) << bad;
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(host_motor_state().speed, 300);
}

// Homing returns once both axes are at 0.
TEST_F(MotorModelTest, ResetHomesBeforeReturning) {
  host_motor_set_rate(2);  // 400 steps per second at speed 200
  host_motor_place(300, 100);
  MotorResetData zero{};
  ASSERT_EQ(ioctl(MOTOR_RESET, &zero), 0);
  const MotorMessage m = status();
  EXPECT_EQ(m.x, 0);
  EXPECT_EQ(m.y, 0);
  EXPECT_EQ(m.status, 0);
}

// A stop from another thread ends a homing that would take long.
TEST_F(MotorModelTest, StopCutsHomingShort) {
  host_motor_set_rate(0.01);
  host_motor_place(1000, 0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    ioctl(MOTOR_STOP);
  });
  MotorResetData zero{};
  EXPECT_EQ(ioctl(MOTOR_RESET, &zero), 0);
  stopper.join();
  EXPECT_FALSE(host_motor_state().moving);
  EXPECT_GT(status().x, 0);
}

// The driver writes x, y and status; the caller's words after them stay.
TEST_F(MotorModelTest, StatusWritesOnlyItsThreeWords) {
  host_motor_place(7, 9);
  MotorMessage m{};
  std::memset(&m, 0x5a, sizeof m);
  ASSERT_EQ(ioctl(MOTOR_GET_STATUS, &m), 0);
  EXPECT_EQ(m.x, 7);
  EXPECT_EQ(m.y, 9);
  EXPECT_EQ(m.status, 0);
  EXPECT_EQ(m.speed, 0x5a5a5a5a);
  EXPECT_EQ(m.reserved[0], 0x5a5a5a5a);
}

// The head keeps its place over a restart of camd: the position file tells
// where it stands, and a model registered afresh starts there.
TEST_F(MotorModelTest, PositionFileOutlivesTheModel) {
  host_motor_set_rate(100);
  host_motor_place(0, 0);
  ASSERT_EQ(move(321, 45), 0);
  ASSERT_TRUE(stands_at(321, 45));
  EXPECT_EQ(root.read(kMotorPositionFile), "321 45 0\n");

  devnode_close(fd_);
  host_motor_unregister();
  host_motor_place(0, 0);  // what a new process would begin with
  ASSERT_EQ(host_motor_register(), 0);
  fd_ = devnode_open(MOTOR_NODE, O_RDONLY);
  ASSERT_GE(fd_, 0);
  const MotorMessage m = status();
  EXPECT_EQ(m.x, 321);
  EXPECT_EQ(m.y, 45);
  EXPECT_EQ(m.status, 0);
}

TEST_F(MotorModelTest, RequestsAreRecordedAndUnknownOnesRefused) {
  host_motor_clear_calls();
  speed(250);
  move(3, -4);
  status();
  ioctl(MOTOR_STOP);
  EXPECT_EQ(ioctl(99), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(ioctl(MOTOR_MOVE, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  const auto calls = host_motor_calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].request, MOTOR_SPEED);
  EXPECT_EQ(calls[0].a, 250);
  EXPECT_EQ(calls[1].request, MOTOR_MOVE);
  EXPECT_EQ(calls[1].a, 3);
  EXPECT_EQ(calls[1].b, -4);
  EXPECT_EQ(calls[2].request, MOTOR_STOP);
}

}  // namespace
}  // namespace camd::host
