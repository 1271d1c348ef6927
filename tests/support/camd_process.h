#pragma once
// The camd program of the build, started for a test in a network namespace:
// its standard output and error go to a file; it is killed when the object
// goes, unless the test reaped it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace camd::test {

class CamdProcess {
 public:
  // Runs "launcher... camd", the launcher putting camd into a network
  // namespace ({"ip", "netns", "exec", NAME} or {"unshare", "-n", "--"}).
  CamdProcess(const std::string &log_path, const std::vector<std::string> &launcher);
  // camd in a network namespace of its own with only the loopback interface
  // (as root) or in a user and network namespace.
  explicit CamdProcess(const std::string &log_path);
  ~CamdProcess();
  CamdProcess(const CamdProcess &) = delete;
  CamdProcess &operator=(const CamdProcess &) = delete;

  pid_t pid() const { return pid_; }
  // The program's own image runs (the launcher has exec'ed it).
  bool running_camd() const;
  // Reaps the process when it has ended; its wait status in *status.
  bool ended(int *status);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace camd::test
