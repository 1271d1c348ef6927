/*
 * Sets the camera's clock to a fixed instant and checks the time in milliseconds and the text
 * forms of local time. The zone comes from /etc/TZ under the test's root, so each expected text is
 * that instant moved by the zone's offset.
 */
#include "time_utils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "temp_root.h"
#include "wall_clock.h"

namespace {

using camd::test::RootTest;

// 2024-03-05 07:08:09 UTC, a Tuesday.
constexpr int64_t kTuesdayMs = 1709622489000LL;

TEST_F(RootTest, UtcTimeFollowsTheCameraClock) {
  ASSERT_EQ(camd::wall_set_ms(kTuesdayMs), 0);
  // The clock runs on after being set, hence the two seconds of tolerance.
  EXPECT_NEAR(static_cast<double>(utc_time_ms()), static_cast<double>(kTuesdayMs), 2000.0);
}

TEST_F(RootTest, LocaltimeStringModes) {
  // POSIX zone strings count hours west of UTC, so CST-8 lies eight hours east: 07:08:09 becomes
  // 15:08:09.
  root.write("/etc/TZ", "CST-8\n");  // 15:08:09 local, still Tuesday
  struct Case {
    int mode;
    const char *want;
  };
  const Case cases[] = {
      {0, "2024-03-05 15:08:"},
      {1, "2024-03-05 星期二 15:08:"},
      {2, "2024-03-05 Tue 15:08:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    // Set again per case so the seconds stay well inside the minute.
    ASSERT_EQ(camd::wall_set_ms(kTuesdayMs), 0);
    char buf[LOCALTIME_STRING_MAX];
    int n = localtime_string(buf, c.mode);
    EXPECT_EQ(n, static_cast<int>(strlen(buf)));
    EXPECT_EQ(std::string(buf).substr(0, strlen(c.want)), c.want);
    // The wanted text stops before the seconds; their two digits are checked by length only.
    EXPECT_EQ(strlen(buf), strlen(c.want) + 2);
  }
}

TEST_F(RootTest, LocaltimeStringFollowsTimeZoneFile) {
  ASSERT_EQ(camd::wall_set_ms(kTuesdayMs), 0);
  char buf[LOCALTIME_STRING_MAX];
  root.write("/etc/TZ", "UTC0\n");
  localtime_string(buf, 0);
  EXPECT_EQ(std::string(buf).substr(0, 13), "2024-03-05 07");
  // Five hours west of UTC: 07 becomes 02.
  root.write("/etc/TZ", "EST5\n");  // read afresh on every call
  localtime_string(buf, 0);
  EXPECT_EQ(std::string(buf).substr(0, 13), "2024-03-05 02");
}

TEST_F(RootTest, LocaltimeStringRejectsUnknownMode) {
  char buf[LOCALTIME_STRING_MAX];
  std::memset(buf, 'z', sizeof buf);
  testing::internal::CaptureStdout();
  int n = localtime_string(buf, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "mode error 3\n");
  // The length of the printed message with its newline; the buffer is not written.
  EXPECT_EQ(n, 13);
  EXPECT_EQ(buf[0], 'z');
  EXPECT_EQ(localtime_string(nullptr, 0), -1);
}

}  // namespace
