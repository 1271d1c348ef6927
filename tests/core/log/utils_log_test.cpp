/*
 * Checks what the logger sends to the console and to its file: when it is silent, how a line is
 * built, which thresholds hold it back, how long or hostile text is treated, and whether it
 * survives process exit. The usual pattern is to note the file size, capture stdout around one log
 * call, then compare the captured text and the newly added part of the file. Each capture has to
 * be closed before the next one opens, as gtest allows only one at a time.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "log_fixture.h"
#include "log_text.h"

namespace camd::test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// "2024/03/05 15:08:09.ddd": the fixture's local time with any milliseconds.
bool is_stamp(const std::string &s) {
  // The length test comes first because the digit checks index positions 20 to 22, right after the
  // 20 fixed characters.
  if (s.size() != 23 || s.substr(0, 20) != "2024/03/05 15:08:09.") return false;
  return std::isdigit(s[20]) && std::isdigit(s[21]) && std::isdigit(s[22]);
}

TEST_F(LogTest, SilentBeforeInitAndAfterUninit) {
  CaptureStdout();
  EXPECT_EQ(LOG_E("early %d", 1), -1);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(utils_log_param_set(5, 5, 0, 0, nullptr), -1);

  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 0), 0);
  CaptureStdout();
  EXPECT_EQ(LOG_E("during"), 0);
  EXPECT_NE(GetCapturedStdout(), "");
  ASSERT_EQ(utils_log_uninit(), 0);

  CaptureStdout();
  EXPECT_EQ(LOG_E("late"), -1);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(log_text().find("late"), std::string::npos);
}

TEST_F(LogTest, FileThatCannotBeOpenedKeepsLoggerSilent) {
  CaptureStdout();
  // Init still returns 0 when the file cannot be opened; the failure shows only in the printed
  // message and in the -1 of later log calls.
  EXPECT_EQ(utils_log_init("/mnt/no/such/dir/system.log", 5, 5, 1, 0), 0);
  EXPECT_EQ(GetCapturedStdout(), "log_ctrl_create error to open file /mnt/no/such/dir/system.log\n");
  CaptureStdout();
  EXPECT_EQ(LOG_E("lost"), -1);
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(LogTest, LevelWordsColoursAndLineFormat) {
  struct Case {
    int level;
    const char *word;
    const char *colour;
  };
  const Case cases[] = {
      {LOG_LEVEL_TRACE, "TRACE", ""},
      {LOG_LEVEL_DEBUG, "DEBUG", "\033[1;32m"},
      {LOG_LEVEL_INFO, "!INFO", "\033[1;36m"},
      {LOG_LEVEL_WARN, "!WARN", "\033[1;33m"},
      {LOG_LEVEL_ERROR, "ERROR", "\033[1;31m"},
      {0, "ERROR", "\033[1;31m"},
      {-7, "ERROR", "\033[1;31m"},
  };
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 0), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    // Puts the clock back for each row, so a slow run cannot move the seconds past the :09 that
    // is_stamp expects.
    ASSERT_EQ(wall_set_ms(kNowMs), 0);
    const size_t file_before = log_text().size();
    CaptureStdout();
    ASSERT_EQ(utils_log_print(c.level, "[%s][%04d]value %d of %s", "probe", 42, 7, "x"), 0);
    const std::string console = GetCapturedStdout();
    // The format has no newline, so the one here comes from the logger. On the console the colour
    // reset follows that newline, even for TRACE, which sets no colour.
    const std::string body = std::string(" ") + c.word + " [probe][0042]value 7 of x\n";

    // Guards the substr calls below, which throw when the start lies past the end.
    ASSERT_GE(console.size(), strlen(c.colour) + 23);
    EXPECT_EQ(console.substr(0, strlen(c.colour)), c.colour);
    const std::string after_colour = console.substr(strlen(c.colour));
    EXPECT_TRUE(is_stamp(after_colour.substr(0, 23))) << after_colour;
    EXPECT_EQ(after_colour.substr(23), body + "\033[m");

    const std::string line = log_text().substr(file_before);
    EXPECT_TRUE(is_stamp(line.substr(0, 23))) << line;
    EXPECT_EQ(line.substr(23), body);
  }
}

TEST_F(LogTest, Thresholds) {
  struct Case {
    int plevel, wlevel, wt, level;
    bool console, file;
  };
  const Case cases[] = {
      {1, 4, 1, LOG_LEVEL_DEBUG, false, false},  // the console threshold holds it back everywhere
      {4, 1, 1, LOG_LEVEL_DEBUG, true, false},
      {4, 4, 1, LOG_LEVEL_DEBUG, true, true},
      {5, 5, 0, LOG_LEVEL_ERROR, true, false},   // file writing off
      {0, 0, 1, 0, true, true},                  // level 0 passes thresholds of 0
      {0, 0, 1, LOG_LEVEL_ERROR, false, false},
      {3, 2, 1, LOG_LEVEL_WARN, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.plevel << "/" << c.wlevel << "/" << c.wt << " level " << c.level);
    ASSERT_EQ(utils_log_init(kLog, c.plevel, c.wlevel, c.wt, 0), 0);
    // Rows share one log file, so only growth during this row tells whether the line was written.
    const size_t file_before = log_text().size();
    CaptureStdout();
    // The call returns 0 for a held-back line too, so only the console and the file show what
    // happened.
    EXPECT_EQ(LOG_AT(c.level, "threshold probe"), 0);
    EXPECT_EQ(GetCapturedStdout().find("threshold probe") != std::string::npos, c.console);
    EXPECT_EQ(log_text().size() > file_before, c.file);
    utils_log_uninit();
  }
}

TEST_F(LogTest, SettingsCanBeChangedAndRead) {
  ASSERT_EQ(utils_log_init(kLog, 1, 1, 1, 0), 0);
  EXPECT_EQ(utils_log_param_set(4, 3, 2048, 0, nullptr), 0);
  int p = 0, w = 0, size = 0;
  // Starts out non-null, so reading back nullptr proves that the getter stored the value.
  log_upload_callback cb = reinterpret_cast<log_upload_callback>(1);
  EXPECT_EQ(utils_log_param_get(&p, &w, &size, &cb), 0);
  EXPECT_EQ(p, 4);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(size, 2048);
  EXPECT_EQ(cb, nullptr);
  EXPECT_EQ(utils_log_level_set(2, 1), 0);
  // Null output pointers are accepted, so a caller can ask for just some of the settings.
  EXPECT_EQ(utils_log_param_get(&p, &w, nullptr, nullptr), 0);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(w, 1);
  CaptureStdout();
  LOG_I("held back");
  LOG_W("let through");
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out.find("held back"), std::string::npos);
  EXPECT_NE(out.find("let through"), std::string::npos);
}

TEST_F(LogTest, VeryLongLineIsCutInTheFileButEndsWithNewline) {
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 100000), 0);
  const std::string big(5000, 'b');
  CaptureStdout();
  LOG_E("%s", big.c_str());
  const std::string console = GetCapturedStdout();
  EXPECT_NE(console.find(big), std::string::npos);  // the console is not cut
  const std::string text = log_text();
  // The newline is part of the 2047 bytes: 2046 are left for the stamp, the header and as much of
  // the text as fits.
  EXPECT_EQ(text.size(), 2047u);
  EXPECT_EQ(text.back(), '\n');
}

// Text from outside reaches lines through the arguments: whatever it holds,
// a line stays one line that shows it, while the caller's own format (its
// newline and tab included) is written as it stands.
TEST_F(LogTest, ArgumentTextIsShownVisiblyAndNeverBreaksTheLine) {
  struct Case {
    const char *outside;
    const char *shown;
  };
  // Literals such as "\x9b" "31m" are split to end the hex escape, which would otherwise swallow
  // the digits after it. Backslashes are not doubled, so a real newline and a typed backslash
  // followed by n look the same in the log.
  const Case cases[] = {
      {"abc\n[9999][ZZINJECT] forged line", "abc\\n[9999][ZZINJECT] forged line"},
      {"cr\rlf\r\ntab\t", "cr\\rlf\\r\\ntab\\t"},
      {"\033[2J\033[1;31mred\x7f", "\\x1B[2J\\x1B[1;31mred\\x7F"},
      {"\x01\x1f", "\\x01\\x1F"},
      {"caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},       // UTF-8 text stays
      {"bad \xff\xc3", "bad \\xFF\\xC3"},                               // not UTF-8
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},                               // a C1 control in UTF-8
      {"a\xe2\x80\xa8" "b\xe2\x80\xae", "a\\xE2\\x80\\xA8b\\xE2\\x80\\xAE"},  // line separator, override
      {"C:\\path %d", "C:\\path %d"},                                       // printable text is left alone
  };
  ASSERT_EQ(utils_log_init(kLog, 5, 5, 1, 100000), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    const size_t file_before = log_text().size();
    CaptureStdout();
    ASSERT_EQ(LOG_W("value:%s|%.*s|%c\tend\n", c.outside, 4, c.outside, c.outside[0]), 0);
    const std::string console = GetCapturedStdout();
    const std::string line = log_text().substr(file_before);
    // Mirrors %.*s with precision 4: at most four bytes, fewer when the text ends sooner, as with
    // the two-byte row.
    const std::string first(c.outside, strnlen(c.outside, 4));
    // The precision cuts the raw bytes before they are made visible, so four bytes of the "caf"
    // row end inside a UTF-8 character. Of the two final newlines, one is the caller's and one the
    // logger's.
    const std::string body = std::string("value:") + c.shown + "|" +
                             camd::log::clean(first) + "|" + camd::log::clean(first.substr(0, 1)) + "\tend\n\n";
    EXPECT_EQ(line.substr(line.find("value:")), body);
    EXPECT_EQ(console.substr(console.find("value:")), body + "\033[m");
  }
  // Numbers, widths, precisions and error texts expand as printf has them.
  const size_t file_before = log_text().size();
  // %m takes its text from errno and uses no argument, so the logger must not disturb errno before
  // expanding it, nor leave it changed for the caller.
  errno = ENOENT;
  LOG_I("%5d|%-4s|%.2f|%llx|%zu|%%|%p|%m", 42, "ab", 2.5, 0xabcULL, size_t(7), nullptr);
  EXPECT_EQ(errno, ENOENT);
  const std::string line = log_text().substr(file_before);
  EXPECT_NE(line.find("]   42|ab  |2.50|abc|7|%|(nil)|No such file or directory\n"), std::string::npos) << line;
}

// The signal path ends camd with exit() while module threads go on logging; the
// logger (and the clock it reads) must still work while exit runs the static
// destructors.
TEST_F(LogTest, ExitWhileThreadsLogEndsCleanly) {
  // Empties the buffer before forking; otherwise the child would inherit pending output and could
  // print it a second time.
  std::fflush(stdout);
  // Whether a thread is inside the logger at the moment of exit depends on timing, hence the
  // repeats.
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Setup failures leave through _exit with their own codes, which skips the static
      // destructors and keeps them apart from a failure during exit.
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(3);
      if (utils_log_init(kLog, 5, 5, 1, 100000000) != 0) _exit(4);
      for (int t = 0; t < 4; ++t) {
        // These threads never return and are detached, so they are still logging when std::exit
        // destroys the static objects.
        std::thread([] {
          for (;;) LOG_E("busy");
        }).detach();
      }
      usleep(2000);
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace camd::test
