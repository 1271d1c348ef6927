// The reset-button watcher: changes of the button line become press and
// release reports (a press also a button alarm); a line it cannot read never
// reads as a press.
#include "btn_handle.h"

#include <gmock/gmock.h>

#include <mutex>
#include <thread>
#include <vector>

#include "fake_board.h"
#include "temp_root.h"
#include "thread_names.h"
#include "utils_log.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::mutex g_mu;
std::vector<int> g_reports;

int record(int event, int zero) {
  std::lock_guard lock(g_mu);
  g_reports.push_back(zero == 0 ? event : -100);
  return 0;
}

class BtnHandleTest : public RootTest {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(g_mu);
      g_reports.clear();
    }
    utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 20);
    btn_handle_init();
    btn_handle_callback_register(record);
  }
  void TearDown() override {
    btn_handle_uninit();
    btn_handle_callback_register(nullptr);
    utils_log_uninit();
  }
  static std::vector<int> reports() {
    std::lock_guard lock(g_mu);
    return g_reports;
  }
  void set(bool pressed) { board_.set_input(E_SDK_GPIO_BTN_RESET, pressed); }
  bool read_failed() const { return root.read("/tmp/system.log").find("ERROR [read_button]") != std::string::npos; }

  FakeBoard board_;
};

TEST_F(BtnHandleTest, PressAndReleaseAreReportedOnceEach) {
  ASSERT_EQ(btn_handle_start(), 0);
  EXPECT_TRUE(wait_until([] { return threads_named("btn_loop") == 1; }, 10s));
  ASSERT_TRUE(board_.wait_fresh_read(E_SDK_GPIO_BTN_RESET));  // the reference is taken
  set(true);
  ASSERT_TRUE(wait_until([] { return reports().size() == 1; }, 10s));
  ASSERT_TRUE(board_.wait_fresh_read(E_SDK_GPIO_BTN_RESET));  // held: nothing more
  EXPECT_EQ(reports().size(), 1u);
  set(false);
  ASSERT_TRUE(wait_until([] { return reports().size() == 2; }, 10s));
  EXPECT_THAT(reports(), ElementsAre(0, 1));
  auto alarms = board_.alarms();
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].event.type, ALARM_EVENT_BUTTON);
  std::string log = root.read("/tmp/system.log");
  EXPECT_THAT(log, HasSubstr("!WARN [btn_switch_loop]"));
  EXPECT_THAT(log, HasSubstr("]button type:0\n"));
  EXPECT_THAT(log, HasSubstr("]button type:1\n"));
}

// Held at start-up: the first reading is only the reference, so no press is
// reported until the button is released and pressed again.
TEST_F(BtnHandleTest, ButtonHeldAtStartUpGivesNoPress) {
  set(true);
  ASSERT_EQ(btn_handle_start(), 0);
  ASSERT_TRUE(board_.wait_fresh_read(E_SDK_GPIO_BTN_RESET));
  ASSERT_TRUE(board_.wait_fresh_read(E_SDK_GPIO_BTN_RESET));
  EXPECT_TRUE(reports().empty());
  set(false);
  ASSERT_TRUE(wait_until([] { return reports().size() == 1; }, 10s));
  EXPECT_TRUE(board_.alarms().empty());
  set(true);
  ASSERT_TRUE(wait_until([] { return reports().size() == 2; }, 10s));
  EXPECT_THAT(reports(), ElementsAre(1, 0));
  EXPECT_EQ(board_.alarms().size(), 1u);
}

// A line that cannot be read is an error, never a press: the watcher ends.
TEST_F(BtnHandleTest, UnreadableLineEndsTheWatcherWithoutAPress) {
  board_.unreadable(E_SDK_GPIO_BTN_RESET);
  ASSERT_EQ(btn_handle_start(), 0);
  ASSERT_TRUE(wait_until([this] { return threads_named("btn_loop") == 0 && read_failed(); }, 10s));
  set(true);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(reports().empty());
  EXPECT_TRUE(board_.alarms().empty());
  EXPECT_THAT(root.read("/tmp/system.log"),
              HasSubstr("ERROR [read_button]"));
  EXPECT_THAT(root.read("/tmp/system.log"),
              HasSubstr("]SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_GET Error, ERRCODE: -1"));
}

TEST_F(BtnHandleTest, LineLostWhileRunningEndsTheWatcher) {
  ASSERT_EQ(btn_handle_start(), 0);
  ASSERT_TRUE(board_.wait_fresh_read(E_SDK_GPIO_BTN_RESET));
  board_.unreadable(E_SDK_GPIO_BTN_RESET);
  ASSERT_TRUE(wait_until([this] { return threads_named("btn_loop") == 0 && read_failed(); }, 10s));
  set(true);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(reports().empty());
}

// A flapping line: whatever the watcher samples, reports alternate press and
// release, and every press has its alarm.
TEST_F(BtnHandleTest, FlappingLineGivesAlternatingReports) {
  ASSERT_EQ(btn_handle_start(), 0);
  ASSERT_TRUE(board_.wait_fresh_read(E_SDK_GPIO_BTN_RESET));
  bool level = false;
  for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
    level = !level;
    set(level);
    std::this_thread::sleep_for(level ? 130ms : 90ms);  // a cycle that drifts against the polls
  }
  // Then a press and a release that the watcher sees (the flapping alone may
  // keep pace with its polls and show it one level only).
  set(true);
  ASSERT_TRUE(board_.wait_fresh_read(E_SDK_GPIO_BTN_RESET));
  set(false);
  ASSERT_TRUE(board_.wait_fresh_read(E_SDK_GPIO_BTN_RESET));
  auto r = reports();
  ASSERT_FALSE(r.empty());
  int presses = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i], i % 2 == 0 ? 0 : 1) << "report " << i;
    if (r[i] == 0) ++presses;
  }
  EXPECT_EQ(r.back(), 1);
  EXPECT_EQ(board_.alarms().size(), static_cast<size_t>(presses));
  EXPECT_LE(r.size(), 2s / 200ms + 3);  // one sample per poll at most, and the last press
}

}  // namespace
}  // namespace camd::test
