#include "prog_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "temp_root.h"

namespace camd {
namespace {

using test::RootTest;

TEST_F(RootTest, ArgumentsReachTheProgramLiterally) {
  // Text that a shell would expand, split or run stays one plain argument.
  const std::string hostile = "$(touch /tmp/pwned); `touch /tmp/pwned2` * 'q\" a  b";
  std::string out;
  ASSERT_EQ(prog_run({"printf", "%s|", hostile, "second"}, &out), 0);
  EXPECT_EQ(out, hostile + "|second|");
  EXPECT_FALSE(root.exists("/tmp/pwned"));
  EXPECT_FALSE(root.exists("/tmp/pwned2"));
}

TEST_F(RootTest, ReturnsExitStatusOrMinusOne) {
  struct Case {
    prog_args argv;
    int status;
  };
  const Case cases[] = {
      {{"sh", "-c", "exit 3"}, 3},
      {{"true"}, 0},
      {{"no-such-program-anywhere"}, -1},
      {{"/opt/ipnc/no-such-tool"}, -1},
      {{}, -1},
      {{""}, -1},
      {{"sh", "-c", "kill -9 $$"}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv[0]);
    EXPECT_EQ(prog_run(c.argv), c.status);
  }
}

TEST_F(RootTest, AbsoluteProgramIsTakenFromTheDeviceRoot) {
  root.write("/opt/ipnc/echo_tool", "#!/bin/sh\necho \"tool:$1\"\n");
  chmod(root.host("/opt/ipnc/echo_tool").c_str(), 0755);
  std::string out;
  ASSERT_EQ(prog_run({"/opt/ipnc/echo_tool", "a b"}, &out), 0);
  EXPECT_EQ(out, "tool:a b\n");
}

TEST_F(RootTest, CollectsOutputLikeTheShellRunners) {
  char out[64];
  EXPECT_EQ(prog_run_ret({"printf", "one\\ntwo\\n"}, out, sizeof out), 4);
  EXPECT_STREQ(out, "two\n");
  EXPECT_EQ(prog_run_ex({"printf", "a b\\nc d\\n"}, out, sizeof out), 1);
  EXPECT_STREQ(out, "c");
  EXPECT_EQ(prog_run_chstr_exist({"printf", "x\\ny\\nneedle\\n"}, "needle"), 0);
  EXPECT_EQ(prog_run_chstr_exist({"printf", "x\\n"}, "needle"), -1);
  EXPECT_EQ(prog_run_ret({"no-such-program-anywhere"}, out, sizeof out), -1);
  EXPECT_EQ(prog_run_ex({"no-such-program-anywhere"}, out, sizeof out), -1);
  EXPECT_EQ(prog_run_ret({"true"}, nullptr, 8), -1);
  EXPECT_EQ(prog_run_ex({"true"}, out, 0), -1);
  EXPECT_EQ(prog_run_chstr_exist({"true"}, nullptr), -1);
}

}  // namespace
}  // namespace camd
