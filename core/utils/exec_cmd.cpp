/*
 * Runs shell command lines through popen and reduces their output to nothing, a word, a line or a
 * yes or no. Each function checks its arguments, opens the pipe, lets a pipe helper read it, and
 * closes it with pclose, which waits for the command to end.
 */
#include "exec_cmd.h"

#include <cstdio>
#include <string>

#include "device_root.h"
#include "pipe_read.h"

namespace {

FILE *open_cmd(const char *cmd) { return popen(camd::root_cmd(cmd).c_str(), "r"); }

}  // namespace

int exec_cmd(const char *cmd) {
  if (cmd == nullptr) return -1;
  FILE *f = open_cmd(cmd);
  // popen succeeds even for a command the shell cannot find, so this catches only a failed pipe or
  // process creation.
  if (f == nullptr) {
    std::printf("Fail to popen\n");
    return -1;
  }
  // Output is read before pclose, because a command still writing to a closed pipe would be ended
  // by SIGPIPE.
  camd::detail::pipe_drain(f);
  pclose(f);
  return 0;
}

int exec_cmd_ex(const char *cmd, char *out, int size) {
  if (cmd == nullptr || out == nullptr || size <= 0) return -1;
  FILE *f = open_cmd(cmd);
  if (f == nullptr) {
    std::printf("error, cannot popen cmd: %s\n", cmd);
    return -1;
  }
  int n = camd::detail::pipe_first_word_of_last_piece(f, out, size);
  pclose(f);
  return n;
}

int exec_cmd_ret(const char *cmd, char *out, int len) {
  if (cmd == nullptr || out == nullptr || len <= 0) return -1;
  FILE *f = open_cmd(cmd);
  if (f == nullptr) {
    std::printf("error, cannot popen cmd: %s\n", cmd);
    return -1;
  }
  int n = camd::detail::pipe_last_piece(f, out, len);
  pclose(f);
  return n;
}

int exec_cmd_chstr_exist(const char *cmd, const char *pattern) {
  if (cmd == nullptr || pattern == nullptr) return -1;
  FILE *f = open_cmd(cmd);
  if (f == nullptr) {
    std::printf("Fail to popen\n");
    return -1;
  }
  bool hit = camd::detail::pipe_has_pattern(f, pattern);
  pclose(f);
  // Found is 0, so callers must compare with 0 and not test for truth.
  return hit ? 0 : -1;
}
