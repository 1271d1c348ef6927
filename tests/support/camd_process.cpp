#include "camd_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace camd::test {

CamdProcess::CamdProcess(const std::string &program, const std::string &log_path)
    : name_(program.substr(program.rfind('/') + 1).substr(0, 15)) {
  std::vector<std::string> args = {"unshare", geteuid() == 0 ? "-n" : "-rn", "--", program};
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

CamdProcess::~CamdProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool CamdProcess::running() const {
  std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
  std::string name;
  return std::getline(comm, name) && name == name_;
}

bool CamdProcess::ended(int *status) {
  if (!reaped_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  if (reaped_ && status != nullptr) *status = status_;
  return reaped_;
}

bool CamdProcess::no_namespace() {
  int status = 0;
  return ended(&status) && WIFEXITED(status) && WEXITSTATUS(status) == 127;
}

}  // namespace camd::test
