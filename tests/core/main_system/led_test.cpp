// The LED thread: the GPIO writes of each LED state's pattern, the switch-off
// with enable 0, and what a LED setting saves.
#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

#include "main_system_fixture.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr int R = E_SDK_GPIO_LED_RED;
constexpr int G = E_SDK_GPIO_LED_GREEN;

// One row of the pattern table: the expected GPIO writes of a round in order, plus an optional
// timing check on one line.
struct LedCase {
  int state;
  std::vector<std::pair<int, int>> step;  // the writes of one round: {line, value}
  int on_line;                            // a line that is switched on and off again
  int on_ms;                              // how long it stays on (0: not checked)
};

// gtest finds this by argument type and uses it to name the row in failure messages instead of
// dumping its bytes.
void PrintTo(const LedCase &c, std::ostream *os) { *os << "state " << c.state; }

class LedPatternTest : public MainSystemTest, public ::testing::WithParamInterface<LedCase> {};

TEST_P(LedPatternTest, RoundsPlayTheStatesPattern) {
  const LedCase &c = GetParam();
  ASSERT_EQ(start(1, c.state), 0);
  const size_t rounds = 3;
  // Three full rounds show that the pattern repeats: nine writes for a flicker, twelve for the
  // red-green turn.
  ASSERT_TRUE(wait_until([&] { return board_.writes().size() >= rounds * c.step.size(); }, 20s));
  auto writes = board_.writes();
  for (size_t i = 0; i < rounds * c.step.size(); ++i) {
    // The modulo maps each write to its place in the round: with three steps, write 4 is compared
    // with step 1.
    auto [line, value] = c.step[i % c.step.size()];
    EXPECT_EQ(writes[i].type, line) << "write " << i;
    EXPECT_EQ(writes[i].value, value) << "write " << i;
  }
  if (c.on_ms == 0) return;
  // The shortest on-time seen: sleeps never end early, a loaded machine only makes them longer.
  double shortest = 1e9;
  for (size_t i = 0; i + 1 < writes.size(); ++i) {
    // Pairs each switch-on with the next switch-off of the same line and skips writes to the other
    // one. A final switch-on whose switch-off has not come yet adds no time.
    if (writes[i].type != c.on_line || writes[i].value != 1) continue;
    for (size_t j = i + 1; j < writes.size(); ++j) {
      if (writes[j].type == c.on_line && writes[j].value == 0) {
        shortest = std::min(shortest, std::chrono::duration<double, std::milli>(writes[j].at - writes[i].at).count());
        break;
      }
    }
  }
  // For 500 ms the accepted range is 480 to 700 ms. If no on-off pair was found, shortest is still
  // 1e9 and the upper bound fails.
  EXPECT_GE(shortest, c.on_ms - 20);
  EXPECT_LE(shortest, c.on_ms + 200);
}

INSTANTIATE_TEST_SUITE_P(
    States, LedPatternTest,
    ::testing::Values(LedCase{LED_STATE_RED_FLICKER, {{G, 0}, {R, 1}, {R, 0}}, R, 500},
                      LedCase{LED_STATE_RED_STATIC, {{G, 0}, {R, 1}}, R, 0},
                      LedCase{LED_STATE_GREEN_QUICK_FLICKER, {{R, 0}, {G, 1}, {G, 0}}, G, 250},
                      LedCase{LED_STATE_GREEN_FLICKER, {{R, 0}, {G, 1}, {G, 0}}, G, 500},
                      LedCase{LED_STATE_GREEN_STATIC, {{R, 0}, {G, 1}}, G, 0},
                      LedCase{LED_STATE_RED_GREEN_TURN, {{R, 1}, {G, 0}, {R, 0}, {G, 1}}, R, 500}),
    [](const auto &info) { return "State" + std::to_string(info.param.state); });

TEST_F(MainSystemTest, EnableZeroSwitchesBothLedsOffAndIsSaved) {
  ASSERT_EQ(start(1, LED_STATE_GREEN_STATIC), 0);
  ASSERT_TRUE(wait_until([&] { return !board_.writes().empty(); }, 10s));

  main_led_param same{1, LED_STATE_GREEN_STATIC};
  ASSERT_EQ(main_system_led_set(&same), 0);
  EXPECT_FALSE(root.exists("/mnt/config/json/app.json"));  // nothing changed, nothing saved

  main_led_param off{0, LED_STATE_GREEN_STATIC};
  // Taken before the call so that both_off ignores older writes. The green static pattern itself
  // writes 0 to the red line, which would otherwise pass as part of the switch-off.
  auto set_at = FakeBoard::Clock::now();
  ASSERT_EQ(main_system_led_set(&off), 0);
  EXPECT_TRUE(root.exists("/mnt/config/json/app.json"));
  main_led_param got{};
  ASSERT_EQ(main_system_led_get(&got), 0);
  EXPECT_EQ(got.enable, 0);
  // Disabling keeps the chosen state rather than resetting it.
  EXPECT_EQ(got.state, LED_STATE_GREEN_STATIC);

  auto both_off = [&] {
    bool red = false, green = false;
    for (const auto &w : board_.writes()) {
      if (w.at < set_at) continue;
      if (w.type == R && w.value == 0) red = true;
      if (w.type == G && w.value == 0) green = true;
    }
    return red && green;
  };
  ASSERT_TRUE(wait_until(both_off, 10s));
  auto off_at = board_.writes().back().at;
  // Leaves time for a flawed loop to light a LED again; writes after off_at are allowed as long as
  // they are 0.
  std::this_thread::sleep_for(800ms);
  for (const auto &w : board_.writes()) {
    if (w.at > off_at) {
      EXPECT_EQ(w.value, 0) << "line " << w.type << " switched on while disabled";
    }
  }
}

TEST_F(MainSystemTest, UnknownStateIsLoggedEveryRoundAndTouchesNoLed) {
  ASSERT_EQ(start(1, 7), 0);
  auto count = [&] {
    std::string text = log();
    size_t n = 0;
    // Counts occurrences by resuming one character past the last hit. The search text has to match
    // the logged message letter for letter.
    for (size_t p = text.find("unkown state:7"); p != std::string::npos; p = text.find("unkown state:7", p + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(wait_until([&] { return count() >= 3; }, 10s));
  EXPECT_THAT(log(), HasSubstr("ERROR [led_switch_loop]"));
  EXPECT_TRUE(board_.writes().empty());
}

}  // namespace
}  // namespace camd::test
