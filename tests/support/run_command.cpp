/*
 * Runs command lines through the shell, waiting for each to end: std::system supplies the exit
 * status, popen the printed text.
 */
#include "run_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace camd::test {

int command_status(const std::string &cmd) {
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string command_output(const std::string &cmd) {
  std::string out;
  FILE *f = popen(cmd.c_str(), "r");
  // A pipe that cannot be opened gives the same empty string as a command that printed nothing.
  if (f == nullptr) return out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace camd::test
