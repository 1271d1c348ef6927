#include "prog_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>

#include "device_root.h"
#include "pipe_read.h"

extern char **environ;

namespace camd {
namespace {

using Clock = std::chrono::steady_clock;

// The read end of the program's output. With a deadline, reads wait at most
// until then and give end of file after it (expired tells).
struct OutputPipe {
  int fd;
  bool limited;
  Clock::time_point deadline;
  bool expired = false;
};

ssize_t read_output(void *cookie, char *buf, size_t size) {
  auto *p = static_cast<OutputPipe *>(cookie);
  for (;;) {
    int wait_ms = -1;
    if (p->limited) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(p->deadline - Clock::now());
      if (left.count() <= 0) {
        p->expired = true;
        return 0;
      }
      wait_ms = static_cast<int>(left.count());
    }
    pollfd pfd{p->fd, POLLIN, 0};
    const int r = poll(&pfd, 1, wait_ms);
    if (r < 0 && errno != EINTR) return -1;
    if (r <= 0) continue;
    const ssize_t n = read(p->fd, buf, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int close_output(void *cookie) { return close(static_cast<OutputPipe *>(cookie)->fd); }

// Waits for the program; with a deadline, kills its process group when it
// passes. True when the program ended by itself (its wait status in *status).
bool reap(pid_t pid, OutputPipe &out, int *status) {
  if (out.limited && !out.expired) {
    while (waitpid(pid, status, WNOHANG) == 0) {
      if (Clock::now() >= out.deadline) {
        out.expired = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!out.expired) return true;
  }
  if (out.expired) kill(-pid, SIGKILL);
  while (waitpid(pid, status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return !out.expired;
}

struct RunResult {
  int status = -1;       // exit status, or -1 (not started, killed by a signal, expired)
  bool started = false;  // the program ran and ended by itself in time
};

// Starts argv with its standard output on a pipe, hands the output to reader,
// then waits. With a limit the program runs in a process group of its own, so
// that what it started ends with it when the limit passes.
RunResult spawn_and_read(const prog_args &argv, prog_limit limit, const std::function<void(FILE *)> &reader) {
  RunResult result;
  if (argv.empty() || argv[0].empty()) return result;
  const bool absolute = argv[0].front() == '/';
  const std::string program = absolute ? root_path(argv[0]) : argv[0];

  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  args.push_back(const_cast<char *>(program.c_str()));
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char *>(argv[i].c_str()));
  args.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  const bool limited = limit.count() > 0;
  if (limited) {
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  }
  OutputPipe out{fds[0], limited, Clock::now() + limit};
  pid_t pid = -1;
  int rc = absolute ? posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ)
                    : posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {  // glibc reports a program that cannot be executed here
    close(fds[0]);
    return result;
  }
  const cookie_io_functions_t io{read_output, nullptr, nullptr, close_output};
  FILE *f = fopencookie(&out, "r", io);
  if (f != nullptr) {
    reader(f);
    std::fclose(f);
  } else {
    close(fds[0]);
  }
  int status = 0;
  if (!reap(pid, out, &status)) return result;
  result.started = true;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace

int prog_run(const prog_args &argv, std::string *output, prog_limit limit) {
  std::string collected;
  const RunResult r = spawn_and_read(argv, limit, [&collected](FILE *f) {
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) collected.append(buf, n);
  });
  if (output != nullptr && r.started) output->append(collected);
  return r.status;
}

int prog_run_ex(const prog_args &argv, char *out, int size, prog_limit limit) {
  if (out == nullptr || size <= 0) return -1;
  int n = 0;
  const RunResult r =
      spawn_and_read(argv, limit, [&](FILE *f) { n = detail::pipe_first_word_of_last_piece(f, out, size); });
  if (!r.started) {
    out[0] = '\0';
    return -1;
  }
  return n;
}

int prog_run_ret(const prog_args &argv, char *out, int len) {
  if (out == nullptr || len <= 0) return -1;
  int n = 0;
  const RunResult r = spawn_and_read(argv, prog_no_limit, [&](FILE *f) { n = detail::pipe_last_piece(f, out, len); });
  return r.started ? n : -1;
}

int prog_run_chstr_exist(const prog_args &argv, const char *pattern) {
  if (pattern == nullptr) return -1;
  bool hit = false;
  spawn_and_read(argv, prog_no_limit, [&](FILE *f) { hit = detail::pipe_has_pattern(f, pattern); });
  return hit ? 0 : -1;
}

}  // namespace camd
