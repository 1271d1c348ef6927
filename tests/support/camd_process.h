#pragma once
// A camd program (camd itself, or a test build of it) run as a child process
// in a network namespace of its own (as root) or in a user and network
// namespace, so that nothing it sends leaves the test. Its standard output
// and error go to a file. Killed, if still running, when the object goes.
#include <sys/types.h>

#include <string>

namespace camd::test {

class CamdProcess {
 public:
  // program: a path; log_path: a host path for its output.
  CamdProcess(const std::string &program, const std::string &log_path);
  ~CamdProcess();
  CamdProcess(const CamdProcess &) = delete;
  CamdProcess &operator=(const CamdProcess &) = delete;

  pid_t pid() const { return pid_; }
  // The program's own image runs (unshare has exec'ed it): its process name
  // is the program's file name.
  bool running() const;
  // Reaps the process when it has ended; its wait status in *status.
  bool ended(int *status);
  // It ended with 127: the namespace could not be made here (no unshare, no
  // right to make namespaces).
  bool no_namespace();

 private:
  pid_t pid_ = -1;
  std::string name_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace camd::test
