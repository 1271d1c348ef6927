// CPU load from the kernel's counters and the memory figures.
#include "cpu_handle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "temp_root.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

cpu_stat_sample sample(uint32_t user, uint32_t system, uint32_t idle, uint32_t iowait = 0) {
  return cpu_stat_sample{"cpu", user, 0, system, idle, iowait, 0, 0};
}

TEST(CpuLoadTest, LoadBetweenTwoSamples) {
  struct Case {
    cpu_stat_sample first, second;
    double load;
  } cases[] = {
      {sample(100, 100, 800), sample(150, 150, 900), 50.0},   // 100 busy of 200
      {sample(100, 100, 800), sample(100, 100, 1000), 0.0},   // all idle
      {sample(100, 100, 800), sample(300, 100, 800), 100.0},  // all busy
      {sample(100, 100, 800), sample(100, 100, 800), 0.0},    // stalled clock: no time passed
      {sample(10, 10, 10, 10), sample(40, 10, 10, 40), 100.0},  // waiting for I/O is not idle
      {sample(0xFFFFFFF0u, 0, 100), sample(0x00000010u, 0, 132), 50.0},  // user counter wrapped
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(cpu_load_between(c.first, c.second), c.load) << c.second.user << " " << c.second.idle;
  }
}

class CpuHandleTest : public RootTest {
 protected:
  void write_stat(const std::string &first_line) {
    root.write("/proc/stat.new", first_line + "\ncpu0 1 2 3 4 5 6 7 0 0 0\nctxt 1\n");
    std::filesystem::rename(root.host("/proc/stat.new"), root.host("/proc/stat"));
  }
};

TEST_F(CpuHandleTest, ReadsTheFirstLine) {
  write_stat("cpu  4705 1 3127 61834 212 3 96 0 0 0");
  cpu_stat_sample s{};
  ASSERT_EQ(cpu_stat_read(&s), 0);
  EXPECT_STREQ(s.name, "cpu");
  EXPECT_EQ(s.user, 4705u);
  EXPECT_EQ(s.nice, 1u);
  EXPECT_EQ(s.system, 3127u);
  EXPECT_EQ(s.idle, 61834u);
  EXPECT_EQ(s.iowait, 212u);
  EXPECT_EQ(s.irq, 3u);
  EXPECT_EQ(s.softirq, 96u);
}

// Two readings a second apart: the counters move by 25 busy and 75 idle ticks
// between them.
TEST_F(CpuHandleTest, LoadFromTwoSamplesASecondApart) {
  write_stat("cpu  1000 0 1000 8000 0 0 0 0 0 0");
  std::thread later([&] {
    std::this_thread::sleep_for(500ms);
    write_stat("cpu  1020 0 1005 8075 0 0 0 0 0 0");
  });
  double load = -1;
  EXPECT_EQ(cpu_handle_info_get(&load), 0);
  later.join();
  EXPECT_DOUBLE_EQ(load, 25.0);
}

TEST_F(CpuHandleTest, UnchangedCountersGiveZero) {
  double load = -1;
  EXPECT_EQ(cpu_handle_info_get(&load), 0);
  EXPECT_DOUBLE_EQ(load, 0.0);
}

// Counters that cannot be read make the query fail; the process goes on.
TEST_F(CpuHandleTest, UnreadableCountersFailTheQuery) {
  double load = -1;
  std::filesystem::remove(root.host("/proc/stat"));
  EXPECT_EQ(cpu_handle_info_get(&load), -1);
  write_stat("intr 1 2 3");
  EXPECT_EQ(cpu_handle_info_get(&load), -1);
  EXPECT_EQ(cpu_handle_info_get(nullptr), -1);
}

TEST(MemoryInfoTest, FiguresOfTheMachine) {
  SystemMemInfo info{};
  ASSERT_EQ(system_memory_info_get(&info), 0);
  EXPECT_NE(info.totalram, 0u);
  EXPECT_EQ(system_memory_info_get(nullptr), -1);
}

}  // namespace
}  // namespace camd::test
