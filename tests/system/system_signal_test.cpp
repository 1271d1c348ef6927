// The termination handling, in a child process: the seven termination signals
// end the process with status 255 after the exit flag and the camera UNINIT;
// arming the watchdog is shut out for all of them, and the watchdog is disarmed
// for SIGINT, SIGTERM and SIGTSTP; a SIGPIPE or a SIGCONT is dropped.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "exec_cmd.h"
#include "lifecycle_gate.h"

#include "system_module_fixture.h"

namespace {

std::string s_calls_file;
pid_t s_main_tid = 0;

// The camera's UNINIT row of the child: writes down what happened so far and
// on which thread.
int camera_uninit(int, void *) {
  std::ofstream out(s_calls_file);
  for (const auto &c : fake().calls) out << c << "\n";
  out << "camera_uninit " << (static_cast<pid_t>(syscall(SYS_gettid)) == s_main_tid ? "main" : "other") << "\n";
  return 0;
}

class SystemSignalTest : public SystemModuleTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    SystemModuleTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
    s_calls_file = root.host("/tmp/child_calls");
    sdk_cmd_register(SDK_CMD_CAMERA_UNINIT, camera_uninit, 1);
  }
};

TEST_P(SystemSignalTest, EndsWithStatus255) {
  const int signo = GetParam();
  EXPECT_EXIT(
      {
        s_main_tid = static_cast<pid_t>(syscall(SYS_gettid));
        init();
        fake().calls.clear();
        raise(signo);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(root.exists("/mnt/log/exit_flag"));
  const std::string calls = root.read("/tmp/child_calls");
  const bool disarms = signo == SIGINT || signo == SIGTERM || signo == SIGTSTP;
  EXPECT_NE(calls.find("watchdog_handle_shut_out"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("watchdog_handle_force_stop") != std::string::npos, disarms) << calls;
  // The work runs on the module's own thread, not in the interrupted one.
  EXPECT_NE(calls.find("camera_uninit other"), std::string::npos) << calls;
  EXPECT_NE(root.read("/tmp/system.log").find("mprogram termination abnormally! signo " + std::to_string(signo)),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, SystemSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN, SIGQUIT, SIGHUP));

std::atomic<bool> s_term_raised{false};

// The camera's UNINIT row for the test below: returns once the main thread has
// raised its second signal.
int camera_uninit_after_term(int, void *) {
  for (int i = 0; i < 200 && !s_term_raised; ++i) usleep(10000);
  return 0;
}

// A stop signal that arrives while the termination for another signal is under
// way still disarms the watchdog.
TEST_F(SystemSignalTest, StopSignalDuringTheTerminationStillDisarmsTheWatchdog) {
  sdk_cmd_register(SDK_CMD_CAMERA_UNINIT, camera_uninit_after_term, 1);
  const std::string live_calls = root.host("/tmp/live_calls");
  EXPECT_EXIT(
      {
        init();
        fake().calls_file = live_calls;
        raise(SIGHUP);
        raise(SIGTERM);
        s_term_raised = true;
        for (;;) pause();
      },
      ::testing::ExitedWithCode(255), "");
  const std::string calls = root.read("/tmp/live_calls");
  EXPECT_NE(calls.find("watchdog_handle_force_stop"), std::string::npos) << calls;
  const std::string log = root.read("/tmp/system.log");
  EXPECT_NE(log.find("mprogram termination abnormally! signo " + std::to_string(SIGHUP)), std::string::npos) << log;
  EXPECT_NE(log.find("mprogram termination abnormally! signo " + std::to_string(SIGTERM)), std::string::npos) << log;
}

// A start-up step that never ends does not keep the process from ending: the
// termination waits for it a while, then ends the process without taking the
// camera down beside the step.
TEST_F(SystemSignalTest, HungStartUpStepDoesNotHoldTheTerminationForEver) {
  const std::string live_calls = root.host("/tmp/live_calls");
  EXPECT_EXIT(
      {
        init();
        fake().calls_file = live_calls;
        std::atomic<bool> in_step{false};
        std::thread([&in_step] {
          camd::lifecycle_step("hung", [&in_step] {
            in_step = true;
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
          });
        }).detach();
        while (!in_step) usleep(1000);
        raise(SIGTERM);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(root.exists("/mnt/log/exit_flag"));
  EXPECT_EQ(root.read("/tmp/child_calls"), "") << "the camera was taken down beside the step";
  const std::string log = root.read("/tmp/system.log");
  EXPECT_NE(log.find("a start-up step is still running: camera left as it is"), std::string::npos) << log;
  EXPECT_NE(root.read("/tmp/live_calls").find("watchdog_handle_force_stop"), std::string::npos);
}

// A continue signal, which every shell and supervisor sends to a job it
// resumes, leaves the camera running: nothing logged, no exit flag.
TEST_F(SystemModuleTest, ContinueSignalDoesNotEndTheCamera) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        init();
        raise(SIGCONT);
        kill(getpid(), SIGCONT);
        usleep(300000);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_FALSE(root.exists("/mnt/log/exit_flag"));
  EXPECT_EQ(root.read("/tmp/system.log").find("mprogram termination abnormally!"), std::string::npos);
}

TEST_F(SystemModuleTest, BrokenPipeIsAnErrorNotTheEnd) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        init();
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(1);
        close(fds[0]);
        const ssize_t n = write(fds[1], "x", 1);
        std::_Exit(n < 0 && errno == EPIPE ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

// The process does not die of a broken pipe, but the programs it starts do, as
// any program expects: "a | b" must not leave "a" writing on after "b" ended.
TEST_F(SystemModuleTest, ProgramsStartedLaterKeepTheDefaultBrokenPipe) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        init();
        char out[64] = {};
        exec_cmd_ret("kill -PIPE $$; echo survived", out, sizeof out);
        std::_Exit(std::strstr(out, "survived") == nullptr ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
