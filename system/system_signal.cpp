// Termination handling. The signal handler itself only hands the signal number
// to a thread through a pipe; that thread logs, disarms the watchdog, leaves the
// exit flag, uninitialises the camera and ends the process. So none of that work
// runs in signal context, where a lock held by the interrupted thread (the
// logger's, the allocator's) would deadlock it.
//
// The start-up may still be running on the main thread when a signal comes.
// From the moment the termination begins nothing arms the watchdog again (the
// system module's START would otherwise arm it after the forced stop and the
// exit would leave it armed), no further start-up step runs, and the camera is
// taken down only once the step in progress has ended.
//
// SIGPIPE and SIGCONT are caught and dropped rather than fatal: a write to a
// closed socket or pipe fails with EPIPE, which its caller handles, and a
// continue signal is what every shell and supervisor sends to a job it resumes.
// They are caught, not ignored, so that the programs the process starts get
// them as usual (an ignored signal would stay ignored across exec).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "api_thr.h"
#include "exec_cmd.h"
#include "lifecycle_gate.h"
#include "sdk_cmd.h"
#include "system_handle.h"
#include "utils_log.h"
#include "watchdog_handle.h"

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN, SIGQUIT, SIGHUP};
constexpr int kDroppedSignals[] = {SIGPIPE, SIGCONT};
// How long the termination waits for a start-up step in progress to end
// before it ends the process without taking the camera down.
constexpr std::chrono::seconds kStepWait{10};

int s_pipe[2] = {-1, -1};
std::once_flag s_once;

void on_dropped_signal(int) {}

void on_signal(int signo) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(signo);
  // A full pipe means a termination is already under way.
  [[maybe_unused]] ssize_t n = ::write(s_pipe[1], &b, 1);
  errno = saved;
}

bool disarms_watchdog(int signo) { return signo == SIGINT || signo == SIGTERM || signo == SIGTSTP; }

// Takes the signals that came in since the termination began (a supervisor
// may send a hang-up and then a terminate) and logs each; true when one of
// them asks for the watchdog to be disarmed.
bool later_signals_disarm() {
  bool disarm = false;
  pollfd p{s_pipe[0], POLLIN, 0};
  while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0) {
    unsigned char b = 0;
    if (::read(s_pipe[0], &b, 1) != 1) break;
    LOG_AT(0, "mprogram termination abnormally! signo %d", b);
    disarm = disarm || disarms_watchdog(b);
  }
  return disarm;
}

void system_handle_signal(int signo) {
  LOG_AT(0, "mprogram termination abnormally! signo %d", signo);
  watchdog_handle_shut_out();
  bool disarmed = false;
  if (disarms_watchdog(signo) || later_signals_disarm()) {
    watchdog_handle_force_stop();
    disarmed = true;
  }
  exec_cmd("touch /mnt/log/exit_flag");
  if (camd::lifecycle_terminate(kStepWait)) {
    SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr);
  } else {
    LOG_AT(0, "a start-up step is still running: camera left as it is");
  }
  if (later_signals_disarm() && !disarmed) watchdog_handle_force_stop();
  std::fflush(nullptr);
  ::_exit(255);
}

void signal_wait_loop() {
  API_THR_SetName("sys_signal");
  for (;;) {
    unsigned char b = 0;
    const ssize_t n = ::read(s_pipe[0], &b, 1);
    if (n == 1) system_handle_signal(b);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

void start_signal_thread() {
  if (::pipe2(s_pipe, O_CLOEXEC) != 0) {
    LOG_E("pipe error");
    return;
  }
  ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
  // The waiting thread blocks every signal, so the termination work it does is
  // never interrupted by a second signal.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread(signal_wait_loop).detach();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void system_signal_install() {
  std::call_once(s_once, start_signal_thread);
  if (s_pipe[1] < 0) return;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int signo : kTerminationSignals) ::sigaction(signo, &sa, nullptr);
  struct sigaction drop_sa {};
  drop_sa.sa_handler = on_dropped_signal;
  sigemptyset(&drop_sa.sa_mask);
  drop_sa.sa_flags = SA_RESTART;
  for (int signo : kDroppedSignals) ::sigaction(signo, &drop_sa, nullptr);
}
