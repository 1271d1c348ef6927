/*
 * Watches the link in periodic passes: each publishes the link flag, counts the recorder's silence
 * while logged in, and checks that the driver's interrupt counter moves. Passes raise
 * heartbeat_count and the adapter's packet slot clears it, so it measures silence.
 */
#include "rf_supervise.h"

#include <cstdio>

#include "nvr_tx.h"
#include "rf_rules.h"
#include "utils_log.h"

namespace {
constexpr const char *kInterruptFile = "/proc/vantrx/interrupt";
}

void RfSupervisor::pass() {
  int link = env_.link_status();
  s_.link = link;
  if (link != last_link_) {
    LOG_I("rf link status change to: %d", link);
    last_link_ = link;
    // Restarting at 0 makes the first logged-in pass after a link change report the signal at
    // once.
    logged_in_passes_ = 0;
  }
  if (link == 1 && env_.connect_status() == CONNECT_STATUS_LOGGED_IN) {
    if (logged_in_passes_ % kRfSignalReportPasses == 0) signal_report();
    int count = ++s_.heartbeat_count;
    logged_in_passes_++;
    // 71 passes at 300 ms are about 21 s of silence.
    if (count >= kRfHeartbeatTimeoutPasses) {
      std::printf("heartbeat timeout:%d\n", count);
      env_.reboot();
    }
  }
  if (!env_.interrupt_file_exists()) return;
  // pass_count_ advances only at the end of a pass, so a failed open is retried on the next one.
  if (pass_count_ % kRfInterruptCheckPasses == 0) {
    uint64_t count = interrupts_;
    if (!env_.read_interrupts(&count)) {
      LOG_E("open %s error", kInterruptFile);
      LOG_E("QorMDev_Rf_GetInterruptsCnt Fail.");
      return;
    }
    if (count == interrupts_) {
      LOG_W("Interrupts exception, Restart system!!!");
      env_.reboot();
    }
    interrupts_ = count;
  }
  pass_count_++;
}

void RfSupervisor::signal_report() {
  uint64_t sent = 0, unacked = 0;
  env_.per_totals(&sent, &unacked);
  // Totals only grow, so each report rates just the chunks since the previous one.
  RfSignal sig = rf_signal_from_counts(static_cast<int64_t>(sent - sent_at_report_),
                                       static_cast<int64_t>(unacked - unacked_at_report_));
  sent_at_report_ = sent;
  unacked_at_report_ = unacked;
  env_.signal_report(sig.level);
  LOG_I("PER:%d%% signal:%d", sig.per, sig.level);
}

void NVR_Rf_Link_Status(RfSupervisor &sup, const std::function<bool(int)> &sleep_ms) {
  do {
    sup.pass();
  } while (sleep_ms(kRfSupervisionPeriodMs));
}
