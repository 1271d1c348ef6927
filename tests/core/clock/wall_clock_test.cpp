#include "wall_clock.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>

#include "host_clock.h"
#include "temp_root.h"

extern char **environ;

namespace camd {
namespace {

using test::RootTest;

int64_t machine_ms() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

TEST_F(RootTest, FreshRootFollowsMachineClock) {
  EXPECT_NEAR(static_cast<double>(wall_ms()), static_cast<double>(machine_ms()), 1000.0);
}

TEST_F(RootTest, SettingMovesOffsetInRootNotMachineClock) {
  const int64_t target = 1700000000000LL;  // 2023-11-14 22:13:20 UTC
  ASSERT_EQ(wall_set_ms(target), 0);
  EXPECT_TRUE(root.exists(kClockOffsetFile));
  EXPECT_NEAR(static_cast<double>(wall_ms()), static_cast<double>(target), 1000.0);
  EXPECT_GT(machine_ms(), target + 86400000LL);  // the machine's clock did not move
  EXPECT_EQ(wall_seconds(), wall_ms() / 1000);
}

TEST_F(RootTest, OffsetWrittenByAnotherProcessIsSeen) {
  // The date stand-in and other processes write the same file.
  root.write(kClockOffsetFile, "-86400000\n");
  EXPECT_NEAR(static_cast<double>(wall_ms()), static_cast<double>(machine_ms() - 86400000LL), 1000.0);
  root.write(kClockOffsetFile, "0\n");
  EXPECT_NEAR(static_cast<double>(wall_ms()), static_cast<double>(machine_ms()), 1000.0);
}

TEST_F(RootTest, LocalTimeFollowsTzFileOfTheRoot) {
  const time_t t = 1700000000;  // 22:13:20 UTC
  struct Case {
    const char *tz;  // nullptr: no file
    int hour;
    int mday;
  } cases[] = {
      {nullptr, 22, 14},
      {"CST-8\n", 6, 15},
      {"GMT+5", 17, 14},
      {"", 22, 14},
  };
  for (const auto &c : cases) {
    if (c.tz == nullptr) {
      std::remove(root.host("/etc/TZ").c_str());
    } else {
      root.write("/etc/TZ", c.tz);
    }
    struct tm tm {};
    ASSERT_TRUE(local_tm(t, &tm));
    EXPECT_EQ(tm.tm_hour, c.hour) << (c.tz ? c.tz : "(none)");
    EXPECT_EQ(tm.tm_mday, c.mday) << (c.tz ? c.tz : "(none)");
  }
}

int environment_size() {
  int n = 0;
  while (environ[n] != nullptr) ++n;
  return n;
}

// Other threads read the environment all the time (every device-root path), so
// a conversion must never add a variable to it: adding one may move the array
// under a reader.
TEST_F(RootTest, LocalTimeLeavesTheEnvironmentArrayInPlace) {
  const int before = environment_size();
  struct tm tm {};
  for (const char *tz : {"CST-8\n", "GMT+5", ""}) {
    root.write("/etc/TZ", tz);
    ASSERT_TRUE(local_tm(1700000000, &tm));
    EXPECT_EQ(environment_size(), before) << tz;
  }
}

}  // namespace
}  // namespace camd
