#include "camd_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "temp_root.h"

namespace camd::test {

CamdProcess::CamdProcess(const std::string &log_path, const std::vector<std::string> &launcher) {
  std::vector<std::string> args = launcher;
  args.push_back(TempRoot::binary_dir() + "/bin/camd");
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

CamdProcess::CamdProcess(const std::string &log_path)
    : CamdProcess(log_path, {"unshare", geteuid() == 0 ? "-n" : "-rn", "--"}) {}

CamdProcess::~CamdProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool CamdProcess::running_camd() const {
  std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
  std::string name;
  return std::getline(comm, name) && name == "camd";
}

bool CamdProcess::ended(int *status) {
  if (reaped_) return true;
  if (waitpid(pid_, status, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

}  // namespace camd::test
