#include "wall_clock.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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

// The offset is read again only when its file changed, so every way the file
// can change must be seen by the very next read.
TEST_F(RootTest, EveryChangeOfTheOffsetFileIsSeenAtTheNextRead) {
  const std::string file = root.host(kClockOffsetFile);
  const std::string folder = file.substr(0, file.rfind('/'));
  struct Step {
    const char *what;
    std::function<void()> change;
    int64_t offset_ms;
  };
  const Step steps[] = {
      {"written", [&] { root.write(kClockOffsetFile, "-86400000\n"); }, -86400000},
      {"rewritten in place, same length", [&] { root.write(kClockOffsetFile, "-86400007\n"); }, -86400007},
      {"set through the clock", [] { ASSERT_EQ(wall_set_ms(machine_ms() + 3600000), 0); }, 3600000},
      {"written by a shell", [&] { ASSERT_EQ(std::system(("echo 7200000 > '" + file + "'").c_str()), 0); }, 7200000},
      {"removed", [&] { std::filesystem::remove(file); }, 0},
      {"folder removed", [&] { std::filesystem::remove_all(folder); }, 0},
      {"folder and file made again", [&] { root.write(kClockOffsetFile, "120000\n"); }, 120000},
      {"renamed over", [&] {
         root.write("/var/lib/hostclock/next", "-5000\n");
         std::filesystem::rename(root.host("/var/lib/hostclock/next"), file);
       },
       -5000},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_NEAR(static_cast<double>(wall_ms() - machine_ms()), static_cast<double>(s.offset_ms), 1000.0);
    // Unchanged, it stays.
    EXPECT_NEAR(static_cast<double>(wall_ms() - machine_ms()), static_cast<double>(s.offset_ms), 1000.0);
  }
}

// Another device root has its own clock.
TEST_F(RootTest, AnotherDeviceRootHasItsOwnOffset) {
  root.write(kClockOffsetFile, "-86400000\n");
  EXPECT_NEAR(static_cast<double>(wall_ms() - machine_ms()), -86400000.0, 1000.0);
  {
    test::TempRoot other;
    EXPECT_NEAR(static_cast<double>(wall_ms() - machine_ms()), 0.0, 1000.0);
    other.write(kClockOffsetFile, "5000\n");
    EXPECT_NEAR(static_cast<double>(wall_ms() - machine_ms()), 5000.0, 1000.0);
  }
  EXPECT_NEAR(static_cast<double>(wall_ms() - machine_ms()), -86400000.0, 1000.0);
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
