// The day/night service against a scripted board: light readings, the filter
// coil, IR LEDs, ISP mode and white light, alarms through the real alarm bus.
#include "ircut_handle.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

#include "alarm_handle.h"
#include "fake_board.h"
#include "sdk_gpio.h"
#include "temp_root.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Write = FakeBoard::Write;

constexpr int kIsp = FakeBoard::kIspMode;
constexpr auto kPassWait = 6s;  // a few passes of one second, on a loaded machine

SystemIrcutParam defaults() {
  SystemIrcutParam p{};
  p.enable = 1;
  p.mode = 0;
  p.color_mode = 1;
  p.day_critical = 210;
  p.night_critical = 100;
  p.reflect_light_critical = 597;
  p.alarm_mode = ALARM_EVENT_MOTION;
  p.alarm_auto_close = 0;
  p.alarm_light_on_time = 10;
  p.alarm_cooling_time = 6;
  p.reflect_light_close_time = 0;
  return p;
}

class IrcutTest : public RootTest {
 protected:
  void SetUp() override {
    utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 22);
    alarm_cmd_register();
    alarm_handle_init();
    alarm_handle_start();
    ASSERT_EQ(ircut_handle_init(&param_), 0);
  }
  void TearDown() override {
    ircut_handle_uninit();
    alarm_handle_uninit();
    utils_log_uninit();
  }

  SystemIrcutState state() const {
    SystemIrcutState s{};
    ircut_handle_state_get(&s);
    return s;
  }
  bool night() const { return state().night == 1; }
  // The last value written to a line (or ISP mode), -1 when never written.
  int last(int type) const {
    int v = -1;
    for (const Write &w : board_.writes())
      if (w.type == type) v = w.value;
    return v;
  }
  size_t writes_of(int type) const {
    auto w = board_.writes();
    return static_cast<size_t>(std::count_if(w.begin(), w.end(), [type](const Write &x) { return x.type == type; }));
  }
  // Waits until the filter has finished a switch to night (true) or day: the
  // coil pulse has ended.
  bool wait_filter(bool to_night, std::chrono::milliseconds limit = kPassWait) {
    return wait_until(
        [&] {
          return night() == to_night && last(E_SDK_GPIO_IRCUT_A) == 0 && last(E_SDK_GPIO_IRCUT_B) == 0 &&
                 last(kIsp) == (to_night ? 1 : 0);
        },
        limit);
  }
  void alarm(int type, uint32_t time) {
    alarm_event ev{type, time, 0};
    ASSERT_EQ(alarm_event_push(&ev), 0);
  }
  void alarm(int type = ALARM_EVENT_MOTION) { alarm(type, static_cast<uint32_t>(wall_seconds())); }
  std::string log() const { return root.read("/tmp/system.log"); }
  // Starts the service in a dark room and waits for the night switch.
  void start_at_night() {
    board_.set_light(40);
    ASSERT_EQ(ircut_handle_start(), 0);
    ASSERT_TRUE(wait_filter(true));
  }

  SystemIrcutParam param_ = defaults();
  FakeBoard board_;
};

// The steps of one switch, from the first write of the switch on.
std::vector<std::pair<int, int>> steps(const std::vector<Write> &w, size_t from) {
  std::vector<std::pair<int, int>> out;
  for (size_t i = from; i < w.size(); ++i) out.emplace_back(w[i].type, w[i].value);
  return out;
}

TEST_F(IrcutTest, ThreeDarkPassesInARowSwitchToNightWithACoilPulse) {
  board_.set_light(250);
  ASSERT_EQ(ircut_handle_start(), 0);
  ASSERT_TRUE(wait_filter(false));
  const size_t before = board_.writes().size();

  board_.set_light(90);
  const auto set_at = FakeBoard::Clock::now();
  ASSERT_TRUE(wait_filter(true));
  auto w = board_.writes();
  // Two passes went by before the third decided.
  EXPECT_GE(w[before].at - set_at, 1900ms);
  EXPECT_EQ(steps(w, before), (std::vector<std::pair<int, int>>{
                                  {kIsp, 1},
                                  {E_SDK_GPIO_IRLED, 1},
                                  {E_SDK_GPIO_IRCUT_A, 0},
                                  {E_SDK_GPIO_IRCUT_B, 1},
                                  {E_SDK_GPIO_IRCUT_A, 0},
                                  {E_SDK_GPIO_IRCUT_B, 0},
                              }));
  EXPECT_GE(w[before + 1].at - w[before].at, 300ms);  // ISP first, then the IR LEDs
  EXPECT_GE(w[before + 5].at - w[before + 3].at, 200ms);  // coil B pulse
  EXPECT_THAT(log(), HasSubstr("]count:2"));
  EXPECT_EQ(state().full_color, 0);
}

TEST_F(IrcutTest, DaySwitchDrivesCoilAThenTheIspAfterTheLeds) {
  board_.set_light(50);
  ASSERT_EQ(ircut_handle_start(), 0);
  ASSERT_TRUE(wait_filter(true));
  const size_t before = board_.writes().size();
  board_.set_light(400);
  ASSERT_TRUE(wait_filter(false));
  auto w = board_.writes();
  EXPECT_EQ(steps(w, before), (std::vector<std::pair<int, int>>{
                                  {E_SDK_GPIO_IRCUT_A, 1},
                                  {E_SDK_GPIO_IRCUT_B, 0},
                                  {E_SDK_GPIO_IRLED, 0},
                                  {kIsp, 0},
                                  {E_SDK_GPIO_IRCUT_A, 0},
                                  {E_SDK_GPIO_IRCUT_B, 0},
                              }));
  EXPECT_GE(w[before + 3].at - w[before + 2].at, 300ms);
  EXPECT_GE(w[before + 5].at - w[before].at, 500ms);  // coil A pulse spans both waits
}

// Readings between the two critical levels decide nothing, from either side.
TEST_F(IrcutTest, ReadingsBetweenTheLevelsNeverSwitch) {
  struct Case {
    int start;
    bool start_night;
  };
  for (const Case c : {Case{250, false}, Case{50, true}}) {
    SCOPED_TRACE(c.start);
    board_.set_light(c.start);
    ASSERT_EQ(ircut_handle_start(), 0);
    ASSERT_TRUE(wait_filter(c.start_night));
    const size_t before = board_.writes().size();
    board_.set_light(150);
    std::this_thread::sleep_for(4500ms);
    EXPECT_EQ(board_.writes().size(), before);
    EXPECT_EQ(night(), c.start_night);
    ircut_handle_stop();
  }
}

// The first pass decides at once; a reading exactly at a critical level
// decides, one step inside the band does not (the filter stays unknown).
TEST_F(IrcutTest, FirstPassDecidesAtTheCriticalLevels) {
  struct Case {
    int level;
    int filter;  // 2 night, 1 day, 0 never switched
  } cases[] = {{210, 1}, {209, 0}, {101, 0}, {100, 2}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_EQ(ircut_handle_init(&param_), 0);
    const size_t before = board_.writes().size();
    board_.set_light(c.level);
    ASSERT_EQ(ircut_handle_start(), 0);
    if (c.filter == 0) {
      std::this_thread::sleep_for(1500ms);
      EXPECT_EQ(board_.writes().size(), before);
    } else {
      EXPECT_TRUE(wait_filter(c.filter == 2));
    }
    ircut_handle_stop();
  }
}

TEST_F(IrcutTest, FailedReadsSkipThePass) {
  board_.adc_fails(true);
  board_.set_light(50);
  ASSERT_EQ(ircut_handle_start(), 0);
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(board_.writes().empty());
  board_.adc_fails(false);
  EXPECT_TRUE(wait_filter(true));
}

// A coil step that fails ends the switch, is logged, and the filter still
// counts as switched: the next pass does not try again.
TEST_F(IrcutTest, FailedCoilStepIsLoggedAndTheStateKept) {
  board_.refuse(E_SDK_GPIO_IRCUT_B);
  board_.set_light(50);
  ASSERT_EQ(ircut_handle_start(), 0);
  ASSERT_TRUE(wait_until([&] { return night(); }, kPassWait));
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(writes_of(E_SDK_GPIO_IRCUT_B), 1u);  // no release step after the failure, no retry
  EXPECT_THAT(log(), HasSubstr("]SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_SET Error, ERRCODE: -1"));
}

TEST_F(IrcutTest, ForcedModesHoldWhateverTheLight) {
  param_.mode = 2;
  board_.set_light(900);
  ASSERT_EQ(ircut_handle_start(), 0);
  ASSERT_TRUE(wait_filter(true));
  int on = -1;
  ASSERT_EQ(ircut_handle_color_night_state_get(&on), 0);
  EXPECT_EQ(on, 0);
  // Settings are read live.
  param_.mode = 1;
  board_.set_light(10);
  ASSERT_TRUE(wait_filter(false));
  // Back to automatic: the dark reading decides at once (a new decision).
  param_.mode = 0;
  EXPECT_TRUE(wait_filter(true));
}

TEST_F(IrcutTest, AlarmInForcedNightIsUndoneByTheNextPass) {
  param_.mode = 2;
  param_.color_mode = 0;
  ASSERT_EQ(ircut_handle_start(), 0);
  ASSERT_TRUE(wait_filter(true));
  const size_t before = board_.writes().size();
  alarm();
  ASSERT_TRUE(wait_until([&] { return last(E_SDK_GPIO_LIGHT_FRONT) == 1; }, kPassWait));
  // The pass after the alarm: alarm over, light off, filter back at night.
  ASSERT_TRUE(wait_until([&] { return last(E_SDK_GPIO_LIGHT_FRONT) == 0 && night(); }, kPassWait));
  ASSERT_TRUE(wait_filter(true));
  auto w = steps(board_.writes(), before);
  EXPECT_EQ(w.front(), std::make_pair(static_cast<int>(E_SDK_GPIO_LIGHT_FRONT), 1));
  EXPECT_NE(std::find(w.begin(), w.end(), std::make_pair(static_cast<int>(E_SDK_GPIO_IRCUT_A), 1)), w.end());
  EXPECT_EQ(state().alarm_light, 0);
  EXPECT_THAT(log(), HasSubstr("]Auto night vision,md alarm-->>open full color"));
}

TEST_F(IrcutTest, ColourNightAlarmLightHasAnOnTimeAndACoolingTime) {
  param_.color_mode = 0;
  param_.alarm_light_on_time = 2;
  // Cooling lasts longer than this thread may be held back between the
  // cooling's start and the alarm sent in it.
  param_.alarm_cooling_time = 10;
  ASSERT_NO_FATAL_FAILURE(start_at_night());

  alarm();
  ASSERT_TRUE(wait_until([&] { return state().alarm_light == 1 && last(E_SDK_GPIO_LIGHT_FRONT) == 1; }, kPassWait));
  EXPECT_FALSE(night());
  int on = -1;
  ircut_handle_color_night_state_get(&on);
  EXPECT_EQ(on, 1);
  // After the on-time: light off, filter at night, cooling.
  ASSERT_TRUE(wait_until([&] { return state().alarm_light == 0 && last(E_SDK_GPIO_LIGHT_FRONT) == 0; }, 8s));
  ASSERT_TRUE(wait_filter(true));
  // The pass that finds the on-time over starts the cooling.
  ASSERT_TRUE(wait_until([&] { return log().find("]Auto night vision,md alarm-->>full color cooling, last_alarm_time:") !=
                                      std::string::npos; },
                         kPassWait))
      << log();
  // An alarm while cooling does nothing.
  const size_t lights = writes_of(E_SDK_GPIO_LIGHT_FRONT);
  alarm();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(writes_of(E_SDK_GPIO_LIGHT_FRONT), lights);
  // Once the cooling time is over, an alarm turns the light on again.
  ASSERT_TRUE(wait_until([&] { return log().find("]Auto night vision,md alarm-->>close full color") !=
                                      std::string::npos; },
                         30s));
  alarm();
  EXPECT_TRUE(wait_until([&] { return last(E_SDK_GPIO_LIGHT_FRONT) == 1; }, kPassWait));
}

// Only the configured types count, and only once the clock has been set.
TEST_F(IrcutTest, AlarmsOfOtherTypesOrBeforeTheClockWasSetAreIgnored) {
  param_.color_mode = 0;
  param_.alarm_mode = ALARM_EVENT_MOTION | ALARM_EVENT_PERSON;
  ASSERT_NO_FATAL_FAILURE(start_at_night());
  const uint32_t now = static_cast<uint32_t>(wall_seconds());
  struct Case {
    int type;
    uint32_t time;
  } ignored[] = {{ALARM_EVENT_SOUND, now}, {ALARM_EVENT_PIR, now}, {ALARM_EVENT_MOTION, 1577836800},
                 {ALARM_EVENT_PERSON, 1000}};
  for (const Case c : ignored) alarm(c.type, c.time);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(writes_of(E_SDK_GPIO_LIGHT_FRONT), 0u);
  alarm(ALARM_EVENT_PERSON, now);
  EXPECT_TRUE(wait_until([&] { return last(E_SDK_GPIO_LIGHT_FRONT) == 1; }, kPassWait));
}

TEST_F(IrcutTest, AlarmLightAutoCloseEndsItOnDaylight) {
  param_.color_mode = 0;
  param_.alarm_auto_close = 1;
  param_.alarm_light_on_time = 60;
  ASSERT_NO_FATAL_FAILURE(start_at_night());
  alarm();
  ASSERT_TRUE(wait_until([&] { return state().alarm_light == 1; }, kPassWait));
  board_.set_light(500);
  EXPECT_TRUE(wait_until([&] { return state().alarm_light == 0; }, 8s));
  EXPECT_THAT(log(), HasSubstr("]state:1, exit the intelligent alarm light on mode"));
}

// Full colour at night: the white light goes on with the filter at day; low
// readings under the light latch it, and it is released after its time.
TEST_F(IrcutTest, FullColourLatchesUnderItsOwnLightAndIsReleased) {
  param_.color_mode = 2;
  param_.reflect_light_close_time = 3;
  board_.set_light(40);
  ASSERT_EQ(ircut_handle_start(), 0);
  ASSERT_TRUE(wait_until([&] { return last(E_SDK_GPIO_LIGHT_FRONT) == 1; }, kPassWait));
  EXPECT_TRUE(wait_filter(false));
  EXPECT_EQ(state().full_color, 1);
  // The light lifts the reading above the day level but below the reflect level.
  board_.set_light(400);
  ASSERT_TRUE(wait_until([&] { return log().find("]reflect_light_state 1") != std::string::npos; }, 15s));
  // Released after reflect_light_close_time: light off, day.
  ASSERT_TRUE(wait_until([&] { return log().find("]reflect_light_state 0") != std::string::npos; }, 10s));
  EXPECT_EQ(last(E_SDK_GPIO_LIGHT_FRONT), 0);
  EXPECT_FALSE(night());
  EXPECT_THAT(log(), HasSubstr("]fullcolor_last_time:"));
}

// A colour mode change while the light's reflection is being checked is
// decided at once instead of holding the check (and the light) forever.
TEST_F(IrcutTest, ColourModeChangeDuringTheReflectCheckIsDecided) {
  param_.color_mode = 2;
  board_.set_light(40);
  ASSERT_EQ(ircut_handle_start(), 0);
  ASSERT_TRUE(wait_until([&] { return last(E_SDK_GPIO_LIGHT_FRONT) == 1; }, kPassWait));
  board_.set_light(900);  // no latch: the check runs its whole window
  ASSERT_TRUE(wait_until([&] { return log().find("]reflect_light_time") != std::string::npos; }, kPassWait));
  param_.color_mode = 1;
  board_.set_light(40);
  EXPECT_TRUE(wait_until([&] { return last(E_SDK_GPIO_LIGHT_FRONT) == 0; }, kPassWait));
  EXPECT_TRUE(wait_filter(true));
}

TEST_F(IrcutTest, StartTwiceWarnsAndStopEndsTheSubscription) {
  ASSERT_EQ(ircut_handle_start(), 0);
  EXPECT_EQ(ircut_handle_start(), 0);
  EXPECT_THAT(log(), HasSubstr("]ircut_switch_loop already start"));
  ASSERT_EQ(ircut_handle_stop(), 0);
  EXPECT_EQ(alarm_event_callback_unregister("ircut"), -1);  // already gone
}

TEST(IrcutInit, NullIsRefused) { EXPECT_EQ(ircut_handle_init(nullptr), -1); }

}  // namespace
}  // namespace camd::test
