/*
 * Starts a program under a launcher with its output on a pseudo-terminal and copies that output to
 * a log from a thread. The terminal is opened before the fork; afterwards the copier owns the log
 * descriptor and the object keeps the terminal's master side. Both ended() and the destructor reap
 * the child before they join the copier through finish_copy(), so its last lines are still copied.
 */
#include "camd_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "temp_root.h"

namespace camd::test {

// The kernel keeps at most 15 characters of a process name in comm, so the name is cut to match
// what running_camd() reads there.
CamdProcess::CamdProcess(const std::string &log_path, const std::vector<std::string> &launcher,
                         const std::string &program)
    : name_(program.substr(0, 15)) {
  std::vector<std::string> args = launcher;
  args.push_back(TempRoot::binary_dir() + "/bin/" + program);
  int console = -1;
  termios raw{};
  cfmakeraw(&raw);  // the lines as printed, without carriage returns
  if (openpty(&terminal_, &console, nullptr, &raw, nullptr) != 0) terminal_ = console = -1;
  if (terminal_ >= 0) fcntl(terminal_, F_SETFD, FD_CLOEXEC);
  if (console >= 0) fcntl(console, F_SETFD, FD_CLOEXEC);
  int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    // Without a terminal the output goes straight to the file (written out
    // when camd's buffers are, at the latest when it ends).
    int out = console >= 0 ? console : log;
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; 127 is the status that no_namespace() looks for.
    _exit(127);
  }
  // With the parent's copy closed, only the child's side holds the console, so read() in
  // copy_console() ends once those holders are gone.
  if (console >= 0) close(console);
  if (terminal_ < 0) {
    if (log >= 0) close(log);
    return;
  }
  copier_ = std::thread([this, log] { copy_console(log); });
}

CamdProcess::CamdProcess(const std::string &log_path) : CamdProcess(log_path, own_namespace()) {}

std::vector<std::string> CamdProcess::own_namespace() { return {"unshare", geteuid() == 0 ? "-n" : "-rn", "--"}; }

CamdProcess::~CamdProcess() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  finish_copy();
  if (terminal_ >= 0) close(terminal_);
}

void CamdProcess::copy_console(int log) {
  char buf[4096];
  for (;;) {
    pollfd p{terminal_, POLLIN, 0};
    // The 50 ms timeout lets the loop notice done_ even when a surviving descendant still holds
    // the console open.
    int ready = poll(&p, 1, 50);
    if (ready > 0) {
      ssize_t n = read(terminal_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // nobody holds the console any more
      if (log >= 0) (void)!write(log, buf, size_t(n));
    } else if (ready == 0 && done_) {
      break;  // camd has ended and everything it printed is copied
    } else if (ready < 0 && errno != EINTR) {
      break;
    }
  }
  if (log >= 0) close(log);
}

void CamdProcess::finish_copy() {
  done_ = true;
  if (copier_.joinable()) copier_.join();
}

bool CamdProcess::running_camd() const {
  std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
  std::string name;
  return std::getline(comm, name) && name == name_;
}

bool CamdProcess::ended(int *status) {
  // A child can be waited for only once, so later calls answer from reaped_ and status_.
  if (!reaped_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) {
    reaped_ = true;
    finish_copy();
  }
  if (reaped_ && status != nullptr) *status = status_;
  return reaped_;
}

bool CamdProcess::no_namespace() {
  int status = 0;
  return ended(&status) && WIFEXITED(status) && WEXITSTATUS(status) == 127;
}

}  // namespace camd::test
