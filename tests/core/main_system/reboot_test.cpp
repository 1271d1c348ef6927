// The nightly reboot, on the camera's clock (set through the clock seam, the
// machine's clock is never touched). The reboot ends the process, so each case
// runs in a forked child.
#include <gmock/gmock.h>

#include <ctime>
#include <thread>

#include "main_system_fixture.h"
#include "wall_clock.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class NightlyRebootTest : public MainSystemTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this device root
    MainSystemTest::SetUp();
  }
};

// 2024-03-05 00:00:02 in the zone "CST-8" (UTC+8) is 2024-03-04 16:00:02 UTC.
constexpr int64_t kMidnightPlus2InCst = 1709568002LL * 1000;

TEST_F(NightlyRebootTest, RebootsAtLocalMidnightPlusTwoSeconds) {
  root.write("/etc/TZ", "CST-8\n");
  ASSERT_EQ(wall_set_ms(kMidnightPlus2InCst), 0);
  struct tm local {};
  ASSERT_TRUE(local_tm(wall_seconds(), &local));
  ASSERT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 2);

  EXPECT_EXIT(
      {
        start(1, LED_STATE_GREEN_STATIC);
        std::this_thread::sleep_for(10s);
        std::_Exit(3);  // no reboot
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(root.read("/var/run/reboot-request"), "reboot -f\n");
  EXPECT_THAT(log(), HasSubstr("!WARN [auto_reboot_loop]"));
  EXPECT_THAT(log(), HasSubstr("]Time to auto maintenance, Restart system!!!"));
  EXPECT_THAT(log(), HasSubstr("ERROR [app_system_reboot]"));
  EXPECT_THAT(log(), HasSubstr("]system reboot \n"));
}

// A board without a battery-backed clock boots at 1970-01-01 00:00 UTC: that
// midnight must not reboot it (it would again at every boot).
TEST_F(NightlyRebootTest, ClockThatWasNeverSetDoesNotReboot) {
  ASSERT_EQ(wall_set_ms(1000), 0);  // 1970-01-01 00:00:01, local = UTC
  EXPECT_EXIT(
      {
        start(1, LED_STATE_GREEN_STATIC);
        std::this_thread::sleep_for(2s);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_FALSE(root.exists("/var/run/reboot-request"));
}

// Outside the window the thread leaves the camera running.
TEST_F(NightlyRebootTest, NoRebootAtOtherTimes) {
  root.write("/etc/TZ", "CST-8\n");
  ASSERT_EQ(wall_set_ms(kMidnightPlus2InCst + 3000), 0);  // 00:00:05
  EXPECT_EXIT(
      {
        start(1, LED_STATE_GREEN_STATIC);
        std::this_thread::sleep_for(1500ms);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_FALSE(root.exists("/var/run/reboot-request"));
}

}  // namespace
}  // namespace camd::test
