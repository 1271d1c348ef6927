#pragma once
// The camd program of the build (or a test build of it, such as camd_tap),
// started for a test in a network namespace: its standard output and error go
// to a terminal, as on the camera's console, so that every line is written out
// as it is printed, and a thread copies them into a file; it is killed when the
// object goes, unless the test reaped it.
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace camd::test {

class CamdProcess {
 public:
  // Runs "launcher... camd", the launcher putting camd into a network
  // namespace ({"ip", "netns", "exec", NAME} or {"unshare", "-n", "--"}).
  // program: another program of the build's bin folder to run instead.
  CamdProcess(const std::string &log_path, const std::vector<std::string> &launcher,
              const std::string &program = "camd");
  // camd in a network namespace of its own with only the loopback interface
  // (as root) or in a user and network namespace.
  explicit CamdProcess(const std::string &log_path);
  // The launcher of that namespace.
  static std::vector<std::string> own_namespace();
  ~CamdProcess();
  CamdProcess(const CamdProcess &) = delete;
  CamdProcess &operator=(const CamdProcess &) = delete;

  pid_t pid() const { return pid_; }
  // The program's own image runs (the launcher has exec'ed it).
  bool running_camd() const;
  // Reaps the process when it has ended; its wait status in *status (when
  // not null). All it printed is in the file then.
  bool ended(int *status);
  // It ended with 127: the namespace could not be made here (no unshare, no
  // right to make namespaces).
  bool no_namespace();

 private:
  void copy_console(int log);
  void finish_copy();

  pid_t pid_ = -1;
  std::string name_;
  bool reaped_ = false;
  int terminal_ = -1;
  std::atomic<bool> done_{false};
  std::thread copier_;
  int status_ = 0;
};

}  // namespace camd::test
