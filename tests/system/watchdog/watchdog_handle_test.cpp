// The watchdog feeder against the board's watchdog model: fed while running,
// disabled by a stop, and left armed by a reboot so that the board resets.
#include "watchdog_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <thread>

#include "fake_board.h"
#include "main_system.h"
#include "temp_root.h"
#include "thread_names.h"
#include "utils_log.h"
#include "watchdog_model.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class WatchdogHandleTest : public RootTest {
 protected:
  void SetUp() override {
    utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 20);
    ASSERT_EQ(host::host_watchdog_register(), 0);
    watchdog_handle_init(1);
  }
  void TearDown() override {
    watchdog_handle_stop();
    host::host_watchdog_unregister();
    utils_log_uninit();
  }
  bool reset() const { return root.exists(host::kWatchdogResetFile); }
  bool reset_within(std::chrono::milliseconds limit) const {
    return wait_until([&] { return reset(); }, limit);
  }
  std::string log() const { return root.read("/tmp/system.log"); }
};

// Tests that count on the feeder use a time-out of 3 s: six feeds, so a feeder
// held back by a loaded machine is not taken for one that stopped.
constexpr int kFedTimeout = 3;

TEST_F(WatchdogHandleTest, FedWhileRunningAndDisabledByStop) {
  watchdog_handle_init(kFedTimeout);
  ASSERT_EQ(watchdog_handle_start(), 0);
  EXPECT_TRUE(wait_until([] { return threads_named("watchdog") == 1; }, 10s));
  EXPECT_THAT(log(), HasSubstr("]watchdog_handle_start done\n"));
  EXPECT_FALSE(reset_within(6500ms));  // more than two time-outs
  ASSERT_EQ(watchdog_handle_stop(), 0);
  EXPECT_EQ(threads_named("watchdog"), 0u);
  EXPECT_THAT(log(), HasSubstr("!INFO [watchdog_handle_stop]"));
  EXPECT_THAT(log(), HasSubstr("]WDIOS_DISABLECARD done\n"));
  EXPECT_THAT(log(), HasSubstr("]watchdog_handle_stop done\n"));
  EXPECT_FALSE(reset_within(4000ms));
}

// The reboot ends camd with the watchdog armed: the board resets after the
// time-out (on the board that is the end of the reboot).
TEST_F(WatchdogHandleTest, LeftArmedByARebootTheBoardResets) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        if (watchdog_handle_start() != 0) std::_Exit(3);
        app_system_reboot();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(root.read("/var/run/reboot-request"), "reboot -f\n");
  EXPECT_TRUE(reset_within(10s));
  EXPECT_EQ(root.read(host::kWatchdogResetFile), "watchdog not fed for 1 s\n");
}

// The termination path closes the device without the feeder: the card is
// disabled first, so the board is not reset, and the feeder finds it closed.
TEST_F(WatchdogHandleTest, ForceStopDisablesTheCardAndLeavesTheFeeder) {
  ASSERT_EQ(watchdog_handle_start(), 0);
  ASSERT_EQ(watchdog_handle_force_stop(), 0);
  EXPECT_THAT(log(), HasSubstr("!INFO [watchdog_handle_force_stop]"));
  EXPECT_FALSE(reset_within(2000ms));
  ASSERT_EQ(watchdog_handle_stop(), 0);
}

// The device may get descriptor 0 (standard input closed): that is an open
// device like any other, and the stop still disables it.
TEST_F(WatchdogHandleTest, DescriptorZeroIsAnOpenDevice) {
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  int rc = watchdog_handle_start();
  char target[64] = {};
  (void)!readlink("/proc/self/fd/0", target, sizeof target - 1);
  int stop = watchdog_handle_stop();
  dup2(saved, 0);
  close(saved);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(stop, 0);
  EXPECT_STREQ(target, "anon_inode:[eventfd]");  // the device's descriptor
  EXPECT_THAT(log(), HasSubstr("]WDIOS_DISABLECARD done\n"));
  EXPECT_FALSE(reset_within(2000ms));
}

// Once the termination path has shut arming out, a start (the system
// module's START still running on the start-up thread) arms nothing, and the
// process can end without the board being reset.
TEST_F(WatchdogHandleTest, NoArmingOnceTheTerminationShutItOut) {
  struct Case {
    const char *name;
    int (*shut)();
  } cases[] = {
      {"shut out", watchdog_handle_shut_out},
      {"forced stop", watchdog_handle_force_stop},
  };
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          c.shut();
          std::_Exit(watchdog_handle_start() == -1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(reset_within(2500ms));
  }
  EXPECT_THAT(log(), HasSubstr("the process is ending: watchdog not armed"));
}

// Shutting arming out leaves a watchdog that is armed already armed: the
// signals that do not disarm it end the process as a reboot does.
TEST_F(WatchdogHandleTest, ShutOutLeavesAnArmedWatchdogArmed) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        if (watchdog_handle_start() != 0) std::_Exit(3);
        watchdog_handle_shut_out();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(reset_within(10s));
}

TEST_F(WatchdogHandleTest, MissingDeviceFailsTheStart) {
  host::host_watchdog_unregister();
  EXPECT_EQ(watchdog_handle_start(), -1);
  EXPECT_THAT(log(), HasSubstr("]open /dev/watchdog error\n"));
}

TEST_F(WatchdogHandleTest, SecondStartKeepsTheRunningFeeder) {
  watchdog_handle_init(kFedTimeout);
  ASSERT_EQ(watchdog_handle_start(), 0);
  EXPECT_EQ(watchdog_handle_start(), 0);
  EXPECT_FALSE(reset_within(4500ms));
}

}  // namespace
}  // namespace camd::test
