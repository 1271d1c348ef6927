// Termination handling: SIGINT, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN, SIGQUIT
// and SIGHUP. The signal handler itself only hands the signal number to a
// thread (signal_relay.h); that thread logs, disarms the watchdog, leaves the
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
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "api_thr.h"
#include "exec_cmd.h"
#include "lifecycle_gate.h"
#include "sdk_cmd.h"
#include "signal_relay.h"
#include "system_handle.h"
#include "utils_log.h"
#include "watchdog_handle.h"

namespace {

constexpr int kDroppedSignals[] = {SIGPIPE, SIGCONT};
// How long the termination waits for a start-up step in progress to end
// before it ends the process without taking the camera down.
constexpr std::chrono::seconds kStepWait{10};

int s_relay = -1;
std::once_flag s_once;

void on_dropped_signal(int) {}

bool disarms_watchdog(int signo) { return signo == SIGINT || signo == SIGTERM || signo == SIGTSTP; }

// Takes the signals that came in since the termination began (a supervisor
// may send a hang-up and then a terminate) and logs each; true when one of
// them asks for the watchdog to be disarmed.
bool later_signals_disarm() {
  bool disarm = false;
  while (const int signo = camd::signal_relay_take(s_relay)) {
    LOG_AT(0, "mprogram termination abnormally! signo %d", signo);
    disarm = disarm || disarms_watchdog(signo);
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

}  // namespace

void system_signal_install() {
  std::call_once(s_once, [] {
    s_relay = camd::signal_relay_start(
        {SIGINT, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN, SIGQUIT, SIGHUP}, [](int signo) {
          API_THR_SetName("sys_signal");
          system_handle_signal(signo);
        });
  });
  if (s_relay < 0) {
    LOG_E("pipe error");
    return;
  }
  struct sigaction drop_sa {};
  drop_sa.sa_handler = on_dropped_signal;
  sigemptyset(&drop_sa.sa_mask);
  drop_sa.sa_flags = SA_RESTART;
  for (int signo : kDroppedSignals) ::sigaction(signo, &drop_sa, nullptr);
}
