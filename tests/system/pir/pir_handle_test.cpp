// The PIR watcher: one PIR alarm per rise of the line.
#include "pir_handle.h"

#include <gmock/gmock.h>

#include <thread>

#include "fake_board.h"
#include "temp_root.h"
#include "utils_log.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class PirHandleTest : public RootTest {
 protected:
  void SetUp() override {
    utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 20);
    pir_handle_init();
  }
  void TearDown() override {
    pir_handle_uninit();
    utils_log_uninit();
  }
  void set(bool active) { board_.set_input(E_SDK_GPIO_PIR, active); }
  size_t alarms() const { return board_.alarms().size(); }
  bool fresh_read() const { return board_.wait_fresh_read(E_SDK_GPIO_PIR); }

  FakeBoard board_;
};

TEST_F(PirHandleTest, EachRiseRaisesOneEvent) {
  ASSERT_EQ(pir_handle_start(), 0);
  ASSERT_TRUE(fresh_read());
  EXPECT_EQ(alarms(), 0u);
  set(true);
  ASSERT_TRUE(wait_until([&] { return alarms() == 1; }, 10s));
  ASSERT_TRUE(fresh_read());  // staying active raises nothing more
  ASSERT_TRUE(fresh_read());
  EXPECT_EQ(alarms(), 1u);
  set(false);
  ASSERT_TRUE(fresh_read());
  set(true);
  ASSERT_TRUE(wait_until([&] { return alarms() == 2; }, 10s));
  for (const auto &a : board_.alarms()) {
    EXPECT_EQ(a.event.type, ALARM_EVENT_PIR);
    EXPECT_EQ(a.event.value, 0);
    EXPECT_GT(a.event.time, 0u);
  }
}

TEST_F(PirHandleTest, LineActiveAtTheFirstPollRaisesOneEvent) {
  set(true);
  ASSERT_EQ(pir_handle_start(), 0);
  ASSERT_TRUE(wait_until([&] { return alarms() == 1; }, 10s));
  ASSERT_TRUE(fresh_read());
  ASSERT_TRUE(fresh_read());
  EXPECT_EQ(alarms(), 1u);
}

// A read that fails is logged and the previous value stands: no phantom event
// from a line that cannot be read, and no second event for a line that stays
// active while reads fail.
TEST_F(PirHandleTest, FailedReadsKeepThePreviousValue) {
  board_.unreadable(E_SDK_GPIO_PIR);
  ASSERT_EQ(pir_handle_start(), 0);
  ASSERT_TRUE(fresh_read());
  EXPECT_EQ(alarms(), 0u);
  EXPECT_THAT(root.read("/tmp/system.log"),
              HasSubstr("]SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_GET Error, ERRCODE: -1"));
  set(true);
  ASSERT_TRUE(wait_until([&] { return alarms() == 1; }, 10s));
  board_.unreadable(E_SDK_GPIO_PIR);
  ASSERT_TRUE(fresh_read());
  set(true);
  ASSERT_TRUE(fresh_read());
  ASSERT_TRUE(fresh_read());
  EXPECT_EQ(alarms(), 1u);
}

// A flapping line raises at most one event per two polls.
TEST_F(PirHandleTest, FlappingLineIsBoundedByThePolling) {
  ASSERT_EQ(pir_handle_start(), 0);
  bool level = false;
  for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
    level = !level;
    set(level);
    std::this_thread::sleep_for(30ms);
  }
  set(false);
  ASSERT_TRUE(fresh_read());
  EXPECT_LE(alarms(), 2s / 400ms + 1);
}

TEST_F(PirHandleTest, StopEndsTheWatcher) {
  ASSERT_EQ(pir_handle_start(), 0);
  ASSERT_EQ(pir_handle_stop(), 0);
  set(true);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(alarms(), 0u);
}

}  // namespace
}  // namespace camd::test
