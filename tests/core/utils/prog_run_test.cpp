#include "prog_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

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

// Whether process pid has ended (gone, or a zombie waiting for its reaper).
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

bool ends_within(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!process_ended(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A program that outlives its limit is killed with what it started, and the
// run fails as if it could not be started: nothing of its output is kept.
TEST_F(RootTest, RunOutOfItsLimitEndsTheProgramAndFails) {
  using std::chrono::milliseconds;
  const std::string pids = root.host("/tmp/pids");
  struct Case {
    const char *name;
    std::string script;
  } cases[] = {
      {"never answers", "echo $$ > " + pids + "; echo partial; exec sleep 120"},
      {"child keeps the output open", "sleep 120 & echo $! > " + pids + "; echo early"},
      {"output closed, still running", "echo $$ > " + pids + "; echo gone; exec >&-; exec sleep 120"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(pids.c_str());
    const auto begin = std::chrono::steady_clock::now();
    char out[64] = "x";
    EXPECT_EQ(prog_run_ex({"sh", "-c", c.script}, out, sizeof out, milliseconds(2000)), -1);
    EXPECT_STREQ(out, "");
    // Far below the program's own two minutes: the run did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
    // What the program started is gone with it (on a very busy machine the
    // limit may pass before the program got as far as starting it).
    const std::string pid = root.read("/tmp/pids");
    if (!pid.empty()) {
      EXPECT_TRUE(ends_within(static_cast<pid_t>(std::stol(pid)), std::chrono::seconds(30)));
    }
  }
  std::string output = "kept";
  EXPECT_EQ(prog_run({"sh", "-c", "echo partial; exec sleep 120"}, &output, milliseconds(200)), -1);
  EXPECT_EQ(output, "kept");
}

TEST_F(RootTest, ProgramWithinItsLimitRunsAsWithout) {
  const auto limit = std::chrono::seconds(30);
  char out[64];
  EXPECT_EQ(prog_run_ex({"printf", "a b\\nc d\\n"}, out, sizeof out, limit), 1);
  EXPECT_STREQ(out, "c");
  std::string output;
  EXPECT_EQ(prog_run({"sh", "-c", "echo one; sleep 0.2; echo two; exit 4"}, &output, limit), 4);
  EXPECT_EQ(output, "one\ntwo\n");
  EXPECT_EQ(prog_run_ex({"no-such-program-anywhere"}, out, sizeof out, limit), -1);
}

}  // namespace
}  // namespace camd
