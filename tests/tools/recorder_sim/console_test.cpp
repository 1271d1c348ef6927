// The simulator's console and script mode: command lines, their argument
// checks, and the script's pacing lines.
#include <gtest/gtest.h>

#include <stdexcept>

#include "camera_messages.h"
#include "command_groups.h"
#include "script.h"

namespace camd::recsim {
namespace {

using namespace std::chrono_literals;

// Nothing here starts the master or the recorder; commands run against objects at rest. Members
// are built in declaration order, so the recorder gets a finished master and out_ exists before
// the console that prints into it.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest()
      : master_(MasterSettings{}, 0), recorder_(master_, RecorderSettings{}), console_({master_, recorder_, say()}) {}
  std::function<void(const std::string &)> say() {
    return [this](const std::string &l) { out_.push_back(l); };
  }
  RfMaster master_;
  Recorder recorder_;
  std::vector<std::string> out_;
  Console console_;
};

TEST_F(ConsoleTest, LinesRunTheirCommandOrSayWhatIsWrong) {
  std::vector<Args> seen;
  // The handler notes its arguments before it judges them, so a refused call shows up in seen as
  // well. Returning false is what makes run() answer kBadArguments and print the usage line from
  // the name and argument text given here.
  console_.add("echo", "WORD", "test", [&](ConsoleContext &, const Args &a) {
    seen.push_back(a);
    return a.size() == 1;
  });
  struct Case {
    const char *line;
    LineResult result;
    const char *said;  // "" = nothing
  } cases[] = {
      {"echo  one ", LineResult::kDone, ""},
      {"", LineResult::kDone, ""},
      {"# a comment", LineResult::kDone, ""},
      {"echo one two", LineResult::kBadArguments, "usage: echo WORD"},
      {"nope", LineResult::kUnknown, "unknown command: nope (\"help\" lists them)"},
      {"quit", LineResult::kQuit, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    out_.clear();
    EXPECT_EQ(console_.run(c.line), c.result);
    EXPECT_EQ(out_, std::string(c.said).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
  }
  // Two calls only: the blank line, the comment, the unknown name and quit never reach the
  // handler. The double space and the trailing space in "echo  one " yield no empty arguments.
  EXPECT_EQ(seen, (std::vector<Args>{{"one"}, {"one", "two"}}));
  // A name can be registered once; the second "echo" throws even though its handler differs.
  EXPECT_THROW(console_.add("echo", "", "", [](ConsoleContext &, const Args &) { return true; }), std::logic_error);
}

// Every group registers without a clash; wrong arguments are refused before
// anything is sent.
TEST_F(ConsoleTest, CommandGroupsRefuseWrongArguments) {
  ASSERT_NO_THROW(register_all_commands(console_));
  // Counts, words and ranges are all covered: 0x1FFFFFFFF needs 33 bits where a station id has 32,
  // and 256 is one more than a byte holds.
  for (const char *line : {"video hd middle", "video 8k middle half", "video hd middle half extra", "time", "time soon",
                           "time 5 x", "motion", "motion sensitivity", "motion areas=1,,2", "motion colour=3",
                           "mic", "mic loud", "flicker 55", "wifi", "wifi a b c", "raw", "raw 29 abc", "raw 29 zz",
                           "stop", "stop 0x1FFFFFFFF", "rawpair 256", "heartbeat maybe", "keyframe now", "start-stream x"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(console_.run(line), LineResult::kBadArguments);
  }
  EXPECT_EQ(recorder_.stats().sent, 0u);
}

// The script takes the time and the log-in state as arguments, so the test steps through more than
// a minute without sleeping.
TEST(Script, PacingLinesHoldTheNextLine) {
  Script s;
  ASSERT_EQ(s.set_lines({"wait login 5", "mic 3", "sleep 2", "flicker 60", "wait login", "quit"}), std::nullopt);
  const auto t0 = Script::Clock::now();
  EXPECT_EQ(s.next(t0, false), std::nullopt);
  // The log-in at 1 s ends the wait before its 5 s limit, and the same call already hands out the
  // line behind it.
  EXPECT_EQ(s.next(t0 + 1s, true), std::optional<std::string>("mic 3"));
  EXPECT_EQ(s.next(t0 + 1s, true), std::nullopt);  // sleep 2 from here
  // A sleep counts from the call that reaches it, not from the load: reached at 1 s, "sleep 2"
  // still holds at 2.5 s and lets go at exactly 3 s.
  EXPECT_EQ(s.next(t0 + 2500ms, true), std::nullopt);
  EXPECT_EQ(s.next(t0 + 3s, true), std::optional<std::string>("flicker 60"));
  EXPECT_FALSE(s.timed_out());
  // A login that never comes: the script goes on after the limit (60 s).
  EXPECT_EQ(s.next(t0 + 4s, false), std::nullopt);
  // The second wait is first reached at 4 s, so its 60 s run out at 64 s. The script then goes on
  // to "quit" and timed_out() keeps the fact.
  EXPECT_EQ(s.next(t0 + 64s, false), std::optional<std::string>("quit"));
  EXPECT_TRUE(s.timed_out());
  EXPECT_TRUE(s.done());
}

TEST(Script, BadPacingLinesAreRefusedAtLoad) {
  for (const char *line : {"sleep", "sleep -1", "sleep soon", "wait", "wait boot", "wait login x", "sleep 1 2"}) {
    SCOPED_TRACE(line);
    Script s;
    // The bad line stands behind a good one, so the whole list must be checked at load and not
    // just its first line.
    EXPECT_NE(s.set_lines({"mic 3", line}), std::nullopt);
  }
  Script s;
  EXPECT_NE(s.load("/nonexistent/script"), std::nullopt);
}

TEST(CameraMessages, MotionAreasShowTheirCells) {
  // Each word carries eight cells, one a bit: 8 is bit 3 of word 0, cell 3; 16 is bit 4 of word 1,
  // cell 8 + 4 = 12; 128 is bit 7 of word 5, cell 40 + 7 = 47.
  const uint32_t reported[] = {8, 16, 0, 0, 0, 128};
  EXPECT_EQ(motion_areas_text(reported, 6), "motion areas: 8 16 0 0 0 128 (cells 3 12 47)");
  const uint32_t quiet[] = {0, 0};
  EXPECT_EQ(motion_areas_text(quiet, 2), "motion areas: 0 0 (cells none)");
}

}  // namespace
}  // namespace camd::recsim
