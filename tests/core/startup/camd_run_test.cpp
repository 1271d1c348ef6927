// The camd program in a fresh device root: it starts, writes app.json and its
// backup, keeps running and ends on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kinfo.h"
#include "main_param.h"
#include "main_param_kinfo.h"
#include "temp_root.h"

namespace {

using namespace std::chrono_literals;

bool wait_for(const std::function<bool()> &done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// camd in a network namespace of its own (as root) or in a user and network
// namespace, so that nothing it sends leaves the test.
class CamdProcess {
 public:
  explicit CamdProcess(const std::string &log_path) {
    std::string camd = camd::test::TempRoot::binary_dir() + "/bin/camd";
    std::vector<std::string> args = {"unshare", geteuid() == 0 ? "-n" : "-rn", "--", camd};
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char *> argv;
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~CamdProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
    // Reaps the process when it has ended; its wait status in *status.
  bool ended(int *status) {
    if (reaped_) return true;
    if (waitpid(pid_, status, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

constexpr const char *kMain = "/mnt/config/json/app.json";
constexpr const char *kBackup = "/mnt/config/json/app.json.bck";

class CamdRun : public camd::test::RootTest {};

TEST_F(CamdRun, StartsRunsAndStopsOnSigterm) {
  CamdProcess camd(root.host("/tmp/camd.out"));
  ASSERT_GT(camd.pid(), 0);
  int status = 0;
  // app.json is written first, then its backup.
  ASSERT_TRUE(wait_for([&] { return root.exists(kBackup) || camd.ended(&status); }, 10s))
      << root.read("/tmp/camd.out");
  if (camd.ended(&status) && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    GTEST_SKIP() << "no network namespace can be made here: " << root.read("/tmp/camd.out");
  }

  // Both files hold every key with its built-in default.
  const std::string text = root.read(kMain);
  EXPECT_EQ(root.read(kBackup), text);
  main_param from_file{};
  ASSERT_NE(cjson_string2object(main_param_kinfo, text.c_str(), &from_file), nullptr) << text;
  main_param want{};
  main_param_all_default(&want);
  want.led = {};  // not among the keys
  want.capset.camera_capset.shm_stream_param = {};
  EXPECT_EQ(std::memcmp(&from_file, &want, sizeof want), 0) << text;
  for (const char *key : {"\"capset\"", "\"venc_capset\"", "\"logo_point\"", "\"motion_capset\"",
                          "\"log_capset\"", "\"net_tools\"", "\"nvr_ip\"", "\"masterId\"",
                          "\"slaveId\"", "\"resolution_gear\"", "\"br_mode_gear\""}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }

  // The bring-up takes a second (two pauses); after it camd only sleeps.
  EXPECT_FALSE(wait_for([&] { return camd.ended(&status); }, 2s)) << root.read("/tmp/camd.out");

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  ASSERT_TRUE(wait_for([&] { return camd.ended(&status); }, 10s));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
