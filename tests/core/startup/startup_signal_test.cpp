// A stop signal at any point of the start-up, in a child process running the
// whole start-up with the real modules and the board's watchdog model: once
// the termination has begun no further start-up step runs, the camera is taken
// down only after the step in progress has ended, and nothing is left armed:
// the board is not reset afterwards.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_boot.h"
#include "camd_main.h"
#include "camera_handle.h"
#include "flashenv.h"
#include "lifecycle_gate.h"
#include "sdk_cmd.h"
#include "temp_root.h"
#include "watchdog_model.h"

namespace {

using namespace std::chrono_literals;

// Exit status of a child that cannot have a network namespace of its own.
constexpr int kNoNamespace = 77;
// The watchdog's time-out in this test: long enough for the feeder on a loaded
// machine, short enough to wait out after the process ended.
constexpr int kWatchdogTimeout = 3;

struct SignalCase {
  const char *name;
  int signo;
  // The step inside which the signal comes; nullptr: once the start-up is over.
  const char *step;
  // When set, the signal comes while the step reads this boot-loader variable
  // (inside the system module's INIT or START), not as the step begins.
  const char *env_key;
  // The watchdog was armed before the signal (the step comes after the system
  // module's START): the termination must disarm it.
  bool armed_before;
  // The step comes before the system module's INIT has taken the signals: the
  // signal's own action ends the process there and then.
  bool before_handlers = false;
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

// What the child works with (it is a fork of the test process).
const SignalCase *s_case = nullptr;
std::string s_records;
const FlashEnvOps *s_real_env = nullptr;
bool s_signalled = false;

void record(const std::string &line) {
  const int fd = open(s_records.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

// Sends the case's signal to the process and waits until the termination has
// begun, so the rest of the step runs beside it.
void signal_now() {
  if (s_signalled) return;
  s_signalled = true;
  record("signal");
  kill(getpid(), s_case->signo);
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!camd::lifecycle_terminating() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
}

int env_read(const char *key, char *out, int size) {
  if (std::strcmp(key, s_case->env_key) == 0) signal_now();
  return s_real_env->read(key, out, size);
}
const FlashEnvOps s_signalling_env = {nullptr, env_read};
int env_write(const char *key, const char *value) { return s_real_env->write(key, value); }

int camera_uninit_recorded(int code, void *arg) {
  record("begin camera uninit");
  const int ret = camera_cmd_impl(code, arg);
  record("end camera uninit");
  return ret;
}

void on_step(const char *name, bool done) {
  record(std::string(done ? "end " : "begin ") + name);
  // The module tables are in place from the first module step on.
  if (!done && std::strcmp(name, "SDK_CMD_ALARM_INIT") == 0)
    sdk_cmd_register(SDK_CMD_CAMERA_UNINIT, camera_uninit_recorded, 1);
  if (!done && s_case->step != nullptr && s_case->env_key == nullptr && std::strcmp(name, s_case->step) == 0)
    signal_now();
}

bool loopback_up() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP;
  ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  close(s);
  return ok;
}

// The child: the board's boot and the whole start-up, in a network namespace
// of its own so that nothing the modules send leaves the test.
[[noreturn]] void run_child(const SignalCase &c, const std::string &records, const std::string &output) {
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  if (unshare(CLONE_NEWNET) != 0 || !loopback_up()) _exit(kNoNamespace);
  s_case = &c;
  s_records = records;
  static FlashEnvOps env;
  if (c.env_key != nullptr) {
    s_real_env = g_pFlashEnvBack;
    env = s_signalling_env;
    env.write = env_write;
    g_pFlashEnvBack = &env;
  }
  board_boot();
  camd::lifecycle_set_step_hook(on_step);
  camd_start();
  record("started");
  if (c.step == nullptr) signal_now();
  for (;;) pause();
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class StartupSignal : public camd::test::RootTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  // Armed and not fed, the board's timer would record its reset after the
  // time-out; give it well over that.
  void expect_no_reset(const std::string &out) {
    std::this_thread::sleep_for(std::chrono::seconds(kWatchdogTimeout + 3));
    EXPECT_FALSE(root.exists(camd::host::kWatchdogResetFile)) << root.read(camd::host::kWatchdogResetFile) << out;
  }
};

TEST_P(StartupSignal, StartUpStopsAndTheBoardIsNotReset) {
  const SignalCase &c = GetParam();
  root.write("/mnt/config/json/system.json",
             R"({"wdg":{"enable":1,"timeout":)" + std::to_string(kWatchdogTimeout) + R"(},"ability_ex":{"wdg":1}})");
  const std::string records = root.host("/tmp/steps");
  const std::string output = root.host("/tmp/child.out");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) run_child(c, records, output);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no network namespace here";
  const std::string out = root.read("/tmp/child.out");
  const std::vector<std::string> lines = lines_of(root.read("/tmp/steps"));
  if (c.before_handlers) {
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signo) << status << "\n" << out;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "signal") << root.read("/tmp/steps");
    EXPECT_EQ(out.find("watchdog_handle_start done"), std::string::npos) << out;
    expect_no_reset(out);
    return;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status << "\n" << out;
  EXPECT_TRUE(root.exists("/mnt/log/exit_flag"));

  // After the signal: at most the end of the step in progress, then the
  // camera taken down; no further step begins, nothing runs beside the UNINIT.
  size_t at = 0;
  while (at < lines.size() && lines[at] != "signal") ++at;
  ASSERT_LT(at, lines.size()) << root.read("/tmp/steps");
  std::vector<std::string> after;
  for (size_t i = at + 1; i < lines.size(); ++i) {
    if (lines[i] != "started") after.push_back(lines[i]);  // the last step has nothing after it
  }
  std::vector<std::string> want;
  if (c.step != nullptr) want.push_back(std::string("end ") + c.step);
  want.push_back("begin camera uninit");
  want.push_back("end camera uninit");
  EXPECT_EQ(after, want) << root.read("/tmp/steps");
  if (c.step != nullptr) {
    EXPECT_EQ(lines[at - 1], std::string("begin ") + c.step) << root.read("/tmp/steps");
  }

  if (c.armed_before) {
    EXPECT_NE(out.find("watchdog_handle_start done"), std::string::npos) << out;
  } else {
    EXPECT_EQ(out.find("watchdog_handle_start done"), std::string::npos) << out;
  }
  expect_no_reset(out);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, StartupSignal,
    ::testing::Values(SignalCase{"MainParamInit", SIGTERM, "APP_CMD_MAIN_PARAM_INIT", nullptr, false, true},
                      SignalCase{"AlarmInit", SIGINT, "SDK_CMD_ALARM_INIT", nullptr, false, true},
                      SignalCase{"SystemInit", SIGTERM, "SDK_CMD_SYSTEM_INIT", "id", false},
                      SignalCase{"NetworkInit", SIGTERM, "SDK_CMD_NETWORK_INIT", nullptr, false},
                      SignalCase{"CameraInit", SIGTERM, "SDK_CMD_CAMERA_INIT", nullptr, false},
                      SignalCase{"CameraInitByInterrupt", SIGINT, "SDK_CMD_CAMERA_INIT", nullptr, false},
                      SignalCase{"CameraInitByHangUp", SIGHUP, "SDK_CMD_CAMERA_INIT", nullptr, false},
                      SignalCase{"FactureInit", SIGTERM, "SDK_CMD_FACTURE_INIT", nullptr, false},
                      SignalCase{"AlarmStart", SIGTERM, "SDK_CMD_ALARM_START", nullptr, false},
                      SignalCase{"NetworkStart", SIGTERM, "SDK_CMD_NETWORK_START", nullptr, false},
                      SignalCase{"CameraStart", SIGTERM, "SDK_CMD_CAMERA_START", nullptr, false},
                      SignalCase{"SystemStart", SIGTERM, "SDK_CMD_SYSTEM_START", nullptr, false},
                      SignalCase{"InsideSystemStart", SIGTERM, "SDK_CMD_SYSTEM_START", "sdupdatever", false},
                      SignalCase{"InsideSystemStartByHangUp", SIGHUP, "SDK_CMD_SYSTEM_START", "sdupdatever", false},
                      SignalCase{"FactureStart", SIGTERM, "SDK_CMD_FACTURE_START", nullptr, true},
                      SignalCase{"MainInit", SIGTERM, "APP_CMD_MAIN_INIT", nullptr, true},
                      SignalCase{"MainStart", SIGTSTP, "APP_CMD_MAIN_START", nullptr, true},
                      SignalCase{"Running", SIGTERM, nullptr, nullptr, true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
