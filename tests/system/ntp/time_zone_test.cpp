// The POSIX zone strings of zone offsets, the zone file, and local time
// following it.
#include "time_zone.h"

#include <gtest/gtest.h>

#include "ntp_handle.h"
#include "temp_root.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace camd::test {
namespace {

// POSIX counts offsets west of Greenwich as positive, so 28800 s east, 8 hours, gives GMT-08:00.
// Seconds below a minute are dropped but the sign stays: 59 gives GMT-00:00.
TEST(TimeZone, PosixStringsHaveTheSignInverted) {
  struct Case {
    int32_t zone;
    const char *tz;
  } cases[] = {
      {0, "GMT0"},          {28800, "GMT-08:00"}, {-18000, "GMT+05:00"}, {19800, "GMT-05:30"},
      {-34200, "GMT+09:30"}, {20700, "GMT-05:45"}, {59, "GMT-00:00"},     {-50400, "GMT+14:00"},
  };
  for (const Case c : cases) {
    char buf[16];
    ASSERT_EQ(tzone_int2s(c.zone, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, c.tz) << c.zone;
  }
  // Five bytes hold four characters and the terminator, so GMT+05:00 is cut to GMT+ rather than
  // written past the end.
  char small[5];
  tzone_int2s(-18000, small, sizeof small);
  EXPECT_STREQ(small, "GMT+");
  EXPECT_EQ(tzone_int2s(0, nullptr, 16), -1);
}

TEST_F(RootTest, ZoneFileIsWrittenAndLocalTimeFollowsIt) {
  utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 20);
  const time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  struct Case {
    int32_t zone;
    const char *file;
    int hour, minute;
  } cases[] = {{19800, "GMT-05:30\n", 3, 43}, {-18000, "GMT+05:00\n", 17, 13}, {0, "GMT0\n", 22, 13}};
  // The zones are set one after another in the same process, so each must replace the last. For
  // 19800, 22:13 plus 5:30 is 27:43, hence 3:43 the next day.
  for (const Case c : cases) {
    ASSERT_EQ(system_handle_timezone_set(c.zone), 0);
    EXPECT_EQ(root.read("/etc/TZ"), c.file);
    struct tm local {};
    ASSERT_TRUE(local_tm(t, &local));
    EXPECT_EQ(local.tm_hour, c.hour) << c.zone;
    EXPECT_EQ(local.tm_min, c.minute) << c.zone;
  }
  utils_log_uninit();
}

}  // namespace
}  // namespace camd::test
