#include "signal_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

namespace camd {
namespace {

// Write end of the pipe each signal is relayed through, plus one (0: none).
std::atomic<int> s_write_fd[NSIG];

void on_signal(int signo) {
  const int saved = errno;
  const int fd = signo > 0 && signo < NSIG ? s_write_fd[signo].load() - 1 : -1;
  const unsigned char b = static_cast<unsigned char>(signo);
  if (fd >= 0) {
    // A full pipe means the work has signals enough to handle already.
    [[maybe_unused]] const ssize_t n = ::write(fd, &b, 1);
  }
  errno = saved;
}

void relay_loop(int read_fd, SignalWork work) {
  for (;;) {
    unsigned char b = 0;
    const ssize_t n = ::read(read_fd, &b, 1);
    if (n == 1) work(b);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

}  // namespace

int signal_relay_start(std::initializer_list<int> signals, SignalWork work) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  // The thread blocks every signal, so no handler ever interrupts the work.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  bool started = true;
  try {
    std::thread(relay_loop, fds[0], work).detach();
  } catch (const std::system_error &) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int signo : signals) {
    if (signo <= 0 || signo >= NSIG) continue;
    s_write_fd[signo] = fds[1] + 1;
    ::sigaction(signo, &sa, nullptr);
  }
  return fds[0];
}

int signal_relay_take(int id) {
  pollfd p{id, POLLIN, 0};
  if (id < 0 || ::poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0) return 0;
  unsigned char b = 0;
  return ::read(id, &b, 1) == 1 ? b : 0;
}

}  // namespace camd
