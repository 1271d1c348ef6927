/*
 * Runs small shell commands through the exec_cmd family and checks what each variant hands back: a
 * plain success flag, the first word of the last piece of output that has one, the last piece as
 * it stands, or whether a pattern occurs. Output is read in pieces bounded by the buffer size, so
 * several cases turn on where a long line is cut.
 */
#include "exec_cmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "temp_root.h"

namespace {

using camd::test::RootTest;

// The 0 says that the command was run, not that it succeeded; only the null command gives -1.
TEST_F(RootTest, ExecCmdReturnsZeroWhateverTheExitStatus) {
  EXPECT_EQ(exec_cmd("exit 3"), 0);
  EXPECT_EQ(exec_cmd("true"), 0);
  EXPECT_EQ(exec_cmd(nullptr), -1);
}

TEST_F(RootTest, ExecCmdMapsCameraPathsIntoTheRoot) {
  ASSERT_EQ(exec_cmd("echo hello > /tmp/exec_cmd.txt"), 0);
  EXPECT_EQ(root.read("/tmp/exec_cmd.txt"), "hello\n");
  ASSERT_EQ(exec_cmd("rm /tmp/exec_cmd.txt"), 0);
  EXPECT_FALSE(root.exists("/tmp/exec_cmd.txt"));
}

TEST_F(RootTest, ExecCmdExKeepsFirstWordOfLastPieceWithAWord) {
  struct Case {
    const char *cmd;
    int size;
    const char *out;
  };
  // With size 4, "abcdef" and its newline arrive as "abc", "def" and the newline alone; the last
  // piece has no word, so "def" stays.
  const Case cases[] = {
      {"printf 'a b\\nc d\\n'", 64, "c"},
      {"printf 'first x\\n   \\n\\n'", 64, "first"},   // blank pieces do not count
      {"printf '  lead trail\\n'", 64, "lead"},
      {"echo abcdef", 4, "def"},                         // pieces of size - 1 characters
      {"true", 64, ""},
      {"echo abc", 1, ""},                               // room for the terminator only
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cmd);
    char out[64];
    // The filler makes an empty result count: EXPECT_STREQ passes only if the call wrote the
    // terminator itself.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(exec_cmd_ex(c.cmd, out, c.size), static_cast<int>(strlen(c.out)));
    EXPECT_STREQ(out, c.out);
  }
}

TEST_F(RootTest, ExecCmdRetKeepsLastLine) {
  struct Case {
    const char *cmd;
    int len;
    const char *out;
  };
  const Case cases[] = {
      {"printf 'one\\ntwo\\n'", 64, "two\n"},
      {"printf 'one\\ntwo'", 64, "two"},
      {"echo abcdefg", 4, "g\n"},  // pieces of len - 1 characters: abc, def, g\n
      {"true", 64, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cmd);
    char out[64];
    // The newline is kept and counted, so "two\n" gives 4.
    EXPECT_EQ(exec_cmd_ret(c.cmd, out, c.len), static_cast<int>(strlen(c.out)));
    EXPECT_STREQ(out, c.out);
  }
}

TEST_F(RootTest, ExecCmdRetCapsLengthAt1024) {
  std::string out(4096, 'z');
  // A 2000-character line comes in pieces of 1023; the last piece is the rest.
  int n = exec_cmd_ret("awk 'BEGIN { for (i = 0; i < 2000; i++) printf \"x\"; print \"\" }'", out.data(), 4096);
  // 2000 characters and the newline make 2001; after one piece of 1023 the rest is 978, although
  // the buffer has room for 4096.
  EXPECT_EQ(n, 2001 - 1023);
}

TEST_F(RootTest, ChstrExistFindsPatternInAnyLine) {
  struct Case {
    const char *cmd;
    const char *pattern;
    int result;
  };
  const Case cases[] = {
      {"printf 'a\\nb\\nwlan0 up\\n'", "wlan0", 0},
      {"printf 'a\\nb\\n'", "wlan0", -1},
      {"true", "x", -1},
      {"echo x", nullptr, -1},
      {nullptr, "x", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cmd != nullptr ? c.cmd : "(null)");
    EXPECT_EQ(exec_cmd_chstr_exist(c.cmd, c.pattern), c.result);
  }
}

TEST(ExecCmdArgs, NullAndNonPositiveSizesAreRefused) {
  char out[8];
  EXPECT_EQ(exec_cmd_ex(nullptr, out, 8), -1);
  EXPECT_EQ(exec_cmd_ex("echo", nullptr, 8), -1);
  EXPECT_EQ(exec_cmd_ex("echo", out, 0), -1);
  EXPECT_EQ(exec_cmd_ret(nullptr, out, 8), -1);
  EXPECT_EQ(exec_cmd_ret("echo", nullptr, 8), -1);
  EXPECT_EQ(exec_cmd_ret("echo", out, -5), -1);
}

}  // namespace
