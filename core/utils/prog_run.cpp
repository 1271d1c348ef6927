#include "prog_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "device_root.h"
#include "pipe_read.h"

extern char **environ;

namespace camd {
namespace {

// Starts argv with its standard output on a pipe, hands the read end to
// reader, then waits. Returns the exit status, or -1 (not started, or ended by
// a signal); started tells the two apart.
int spawn_and_read(const prog_args &argv, const std::function<void(FILE *)> &reader, bool *started) {
  *started = false;
  if (argv.empty() || argv[0].empty()) return -1;
  const bool absolute = argv[0].front() == '/';
  const std::string program = absolute ? root_path(argv[0]) : argv[0];

  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  args.push_back(const_cast<char *>(program.c_str()));
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char *>(argv[i].c_str()));
  args.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  int rc = absolute ? posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ)
                    : posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {  // glibc reports a program that cannot be executed here
    close(fds[0]);
    return -1;
  }
  *started = true;
  FILE *f = fdopen(fds[0], "r");
  if (f != nullptr) {
    reader(f);
    std::fclose(f);
  } else {
    close(fds[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int prog_run(const prog_args &argv, std::string *output) {
  bool started = false;
  return spawn_and_read(
      argv,
      [output](FILE *f) {
        char buf[1024];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
          if (output != nullptr) output->append(buf, n);
        }
      },
      &started);
}

int prog_start(const prog_args &argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  const std::string program = argv[0].front() == '/' ? root_path(argv[0]) : argv[0];
  // The shell sees the words only as "$0" and "$@".
  std::vector<std::string> words = {"/bin/sh", "-c", "\"$0\" \"$@\" &", program};
  words.insert(words.end(), argv.begin() + 1, argv.end());
  std::vector<char *> args;
  args.reserve(words.size() + 1);
  for (std::string &w : words) args.push_back(w.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

int prog_run_ex(const prog_args &argv, char *out, int size) {
  if (out == nullptr || size <= 0) return -1;
  int n = 0;
  bool started = false;
  spawn_and_read(argv, [&](FILE *f) { n = detail::pipe_first_word_of_last_piece(f, out, size); }, &started);
  return started ? n : -1;
}

int prog_run_ret(const prog_args &argv, char *out, int len) {
  if (out == nullptr || len <= 0) return -1;
  int n = 0;
  bool started = false;
  spawn_and_read(argv, [&](FILE *f) { n = detail::pipe_last_piece(f, out, len); }, &started);
  return started ? n : -1;
}

int prog_run_chstr_exist(const prog_args &argv, const char *pattern) {
  if (pattern == nullptr) return -1;
  bool hit = false;
  bool started = false;
  spawn_and_read(argv, [&](FILE *f) { hit = detail::pipe_has_pattern(f, pattern); }, &started);
  return hit ? 0 : -1;
}

}  // namespace camd
