#pragma once
// The RF adapter's login thread: logs in to the recorder whenever the RF link
// comes up, keeps the connection status while the link is down or pairing
// runs, asks the RF library to re-initialise after two minutes without link,
// and reboots after the fifth failed login in the life of the process. What it
// does outside the adapter's state comes through Env.
#include <functional>

#include "rf_state.h"

inline constexpr int kRfNoLinkReinitPasses = 120;
inline constexpr int kRfLoginFailuresReboot = 5;
inline constexpr int kRfLoginWaitSeconds = 5;

class RfLoginLoop {
 public:
  struct Env {
    std::function<bool(int)> sleep_ms;      // false once the thread is to end
    std::function<void()> reinit;           // RF_OPT_REINIT
    std::function<bool()> start_recv_task;  // false when the thread cannot be made
    std::function<void()> reboot;
    std::function<void(int)> exit;         // ends the process
  };
  RfLoginLoop(QorDevRfState &s, Env env) : s_(s), env_(std::move(env)) {}
  // Runs until sleep_ms answers false.
  void run();
  int failures() const { return failures_; }

 private:
  bool step();
  bool log_in();

  QorDevRfState &s_;
  Env env_;
  int last_link_ = 0;
  int no_link_ = 0;
  int failures_ = 0;
};
