// Button events as the recorder link sees them: the system module's button
// watcher reports presses and releases, the main system adds the hold events.
#include <gmock/gmock.h>

#include <thread>

#include "btn_handle.h"
#include "main_system_fixture.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "thread_names.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

double seconds_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Presses the button for span, then releases it and waits for the release.
void press_for(const FakeBoard &board, std::chrono::milliseconds span) {
  board.set_input(E_SDK_GPIO_BTN_RESET, true);
  std::this_thread::sleep_for(span);
  board.set_input(E_SDK_GPIO_BTN_RESET, false);
}

TEST_F(MainSystemTest, ButtonHeldTwelveSecondsGivesEachEventOnce) {
  ASSERT_EQ(start(1, LED_STATE_GREEN_STATIC), 0);
  ASSERT_EQ(btn_handle_start(), 0);
  std::this_thread::sleep_for(300ms);  // the watcher's first reading is its reference
  press_for(board_, 12s);
  ASSERT_TRUE(wait_until([&] { return events().size() >= 4; }, 3s));
  std::this_thread::sleep_for(500ms);

  auto ev = events();
  ASSERT_THAT(event_kinds(), ElementsAre(BTN_EVENT_PRESS, BTN_EVENT_HOLD, BTN_EVENT_LONG_HOLD, BTN_EVENT_RELEASE));
  double hold = seconds_between(ev[0].at, ev[1].at);
  double long_hold = seconds_between(ev[0].at, ev[2].at);
  EXPECT_GE(hold, 1.7);
  EXPECT_LE(hold, 3.2 + 0.8);  // room for a loaded machine
  EXPECT_GE(long_hold, 8.7);
  EXPECT_LE(long_hold, 10.2 + 0.8);
  auto alarms = board_.alarms();
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].event.type, ALARM_EVENT_BUTTON);
  EXPECT_EQ(alarms[0].event.value, 0);
}

TEST_F(MainSystemTest, OneSecondPressGivesOnlyPressAndRelease) {
  ASSERT_EQ(start(1, LED_STATE_GREEN_STATIC), 0);
  ASSERT_EQ(btn_handle_start(), 0);
  std::this_thread::sleep_for(300ms);
  press_for(board_, 1s);
  ASSERT_TRUE(wait_until([&] { return events().size() >= 2; }, 3s));
  std::this_thread::sleep_for(2500ms);  // a late HOLD would show by now
  EXPECT_THAT(event_kinds(), ElementsAre(BTN_EVENT_PRESS, BTN_EVENT_RELEASE));
  EXPECT_EQ(board_.alarms().size(), 1u);
}

// Reports 2 and 3 pass a press and a release on without starting a hold.
TEST_F(MainSystemTest, ForwardedReportsDoNotStartAHold) {
  main_system_btn_check(2, 0);
  main_system_btn_check(3, 0);
  main_system_btn_check(0, 0);
  main_system_btn_check(1, 0);
  EXPECT_THAT(event_kinds(), ElementsAre(BTN_EVENT_PRESS, BTN_EVENT_RELEASE, BTN_EVENT_PRESS, BTN_EVENT_RELEASE));
}

TEST_F(MainSystemTest, StartFailsWhenTheSystemModuleRefusesTheCallback) {
  sdk_cmd_unregister(SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER);
  EXPECT_EQ(start(1, LED_STATE_GREEN_STATIC), -1);
  EXPECT_THAT(log(), HasSubstr("SDK_Cmd_Impl: SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER Error, ERRCODE: -1"));
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(board_.writes().empty());  // no LED thread
}

TEST_F(MainSystemTest, StartRunsThreeNamedThreadsAndStopEndsThem) {
  ASSERT_EQ(start(1, LED_STATE_GREEN_STATIC), 0);
  for (const char *name : {"btn_check_loop", "led_switch_loop", "auto_reboot_loop"}) {
    EXPECT_TRUE(wait_until([&] { return threads_named(name) == 1; }, 2s)) << name;
  }
  ASSERT_EQ(main_system_stop(), 0);
  for (const char *name : {"btn_check_loop", "led_switch_loop", "auto_reboot_loop"}) {
    EXPECT_EQ(threads_named(name), 0u) << name;
  }
}

TEST_F(MainSystemTest, InitRefusesNoLedRecord) { EXPECT_EQ(main_system_init(nullptr), -1); }

}  // namespace
}  // namespace camd::test
