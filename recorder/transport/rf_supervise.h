#pragma once
// The link supervision of the RF adapter, one pass at a time: the link flag,
// the signal report while logged in, the recorder's heartbeat time-out and the
// driver's interrupt counter. The thread runs a pass about every 300 ms; what
// a pass reads and does outside the adapter's state comes through Env, so the
// rules can be driven pass by pass.
#include <atomic>
#include <cstdint>
#include <functional>

// A recorder silent for this many passes while logged in reboots the camera.
inline constexpr int kRfHeartbeatTimeoutPasses = 71;
// Passes between two signal reports while logged in.
inline constexpr int kRfSignalReportPasses = 20;
// Passes between two readings of the interrupt counter.
inline constexpr int kRfInterruptCheckPasses = 10;
inline constexpr int kRfSupervisionPeriodMs = 300;

class RfSupervisor {
 public:
  struct Env {
    std::function<int()> link_status;                       // rf_get_link_status(master id)
    std::function<int()> connect_status;                    // slot 5
    std::function<void(uint64_t *, uint64_t *)> per_totals; // sent, not acknowledged
    std::function<void(int)> signal_report;                 // level 0..5
    std::function<void()> reboot;
    std::function<bool()> interrupt_file_exists;
    // false when the file cannot be opened; count left alone when it does not parse.
    std::function<bool(uint64_t *)> read_interrupts;
  };
  struct Shared {
    std::atomic<int> &link;             // the adapter's link flag
    std::atomic<int> &heartbeat_count;  // cleared by every packet from the recorder
  };

  RfSupervisor(Env env, Shared shared) : env_(std::move(env)), s_(shared) {}
  // One pass (without its sleep).
  void pass();
  int passes() const { return pass_count_; }

 private:
  void signal_report();
  void check_interrupts();

  Env env_;
  Shared s_;
  int last_link_ = 0;
  int pass_count_ = 0;
  int logged_in_passes_ = 0;
  uint64_t sent_at_report_ = 0;
  uint64_t unacked_at_report_ = 0;
  uint64_t interrupts_ = 0;
};

// The thread body: passes every 300 ms until the stop.
void NVR_Rf_Link_Status(RfSupervisor &sup, const std::function<bool(int)> &sleep_ms);
