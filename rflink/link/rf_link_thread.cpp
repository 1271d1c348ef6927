// The slave link thread: management packets, the three timers and requests.
#include "link/rf_link_thread.h"

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "api/rf_internal.h"
#include "api/rf_trace.h"
#include "link/rf_mgmt.h"
#include "link/rf_request.h"
#include "link/rf_station.h"
#include "link/rf_timer.h"
#include "lmac/lmac_dev.h"
#include "lmac/lmac_shadow.h"
#include "rf_log.h"

namespace {

// Runs the slave's link thread: one select loop waits on the chip's descriptor, the request pipe
// and three timers, and handles whatever is ready in turn. The timers follow the link state. While
// a link is established the check-link timer probes it when it is quiet; once it has ended, the
// recover and reinit timers clear stuck stations and restart the chip. Other threads reach the
// loop through the pipe, and rf_link_stop ends it by closing the pipe's write end.
constexpr uint64_t kBeaconLostUs = 5000001;  // a station waiting for POLL this long is lost

uint64_t later(uint64_t a, uint64_t b) { return a > b ? a : b; }

// Restarts the chip after a link ended without a STOP or BREAK.
void restart_after_loss(RfLinkTaskCtx &l) {
  rf_timer_disarm(l.timers.check_link);
  rf_restart_link();
  rf_timer_arm(l.timers.reinit, kRfReinitPeriodMs);
  rf_timer_arm(l.timers.recover, kRfRecoverPeriodMs);
}

}  // namespace

void slave_check_link(RfLinkTaskCtx &l, uint32_t id, RfStat &st) {
  RF_TRACE(__func__);
  if (st.state != RF_LINK_ESTABLISHED) {
    restart_after_loss(l);
    return;
  }
  uint64_t now = rf_now_us();
  // Traffic in either direction proves the link: a packet received or an ACK for one sent,
  // whichever is newer.
  uint64_t last = later(st.last_recv_us, st.last_ack_send_us);
  // Other threads may store a newer time after now was read. The signed difference is then
  // negative and counts as recent, where an unsigned one would look like a huge silence.
  int64_t elapsed = static_cast<int64_t>(now - last);
  // With the default period of 400 ms, silence of up to 400000 us passes without a probe.
  if (elapsed <= static_cast<int64_t>(l.period_ms[RF_PERIOD_TOUCH]) * 1000) return;
  rf_log(__func__, "Time to check status, timeout = %lld\n", static_cast<long long>(elapsed));
  if (send_touch(st, id) == 0) {
    // An answered TOUCH counts as fresh traffic, so the quiet period starts again from here.
    st.last_ack_send_us = rf_now_us();
    return;
  }
  rf_log(__func__, "Link is broken\n");
  wait_clear(st);
  restart_after_loss(l);
}

namespace {

void process_slave_check_link_timer_expiration(RfLinkTaskCtx &l) {
  if (!rf_timer_expired(l.timers.check_link, __func__)) return;
  RF_TRACE(__func__);
  l.table.for_each([&](uint32_t id, RfStat *st) { slave_check_link(l, id, *st); });
}

void process_recover_state_timer_expiration(RfLinkTaskCtx &l) {
  if (!rf_timer_expired(l.timers.recover, __func__)) return;
  RF_TRACE(__func__);
  rf_log(__func__, "\n");
  recover_stations(l);
}

void process_periodic_reinit_timer_expiration(RfLinkTaskCtx &l) {
  if (!rf_timer_expired(l.timers.reinit, __func__)) return;
  RF_TRACE(__func__);
  rf_log(__func__, "\n");
  periodic_reinit(l);
}

// Drops every link and restarts the chip (re-initialise request, receive fault).
void reinitialise(RfLinkTaskCtx &l) {
  rf_timer_disarm(l.timers.check_link);
  set_all_lost_link_safely(l);
  rf_restart_link();
}

// false: the pipe is at its end or failed, and the thread ends.
bool slave_process_request(RfLinkTaskCtx &l) {
  RfLinkRequest r{};
  // A result of 0 is the end of the pipe, which rf_link_stop causes by closing the write end.
  if (read_request(l.pipe_rd, &r) <= 0) return false;
  RF_TRACE(__func__);
  rf_log(__func__, "Request command = %d\n", r.command);
  switch (r.command) {
    case RF_REQ_SET_REMOTE_ID:
      RF_TRACE("slave_set_remote_id_register");
      set_remote_id(l, r.remote.ids, r.remote.count, r.remote.slots);
      // The id and slot arrays live on the waiting poster's stack, so the poster may be released
      // only after set_remote_id has finished with them.
      rf_request_done(r);
      break;
    case RF_REQ_START_PAIRING:
      rf_pairing_start(l, r);
      rf_request_done(r);
      break;
    case RF_REQ_STOP_PAIRING:
      rf_pairing_stop(l);
      rf_request_done(r);
      break;
    case RF_REQ_REINIT:
      reinitialise(l);
      rf_request_done(r);
      rf_timer_arm(l.timers.recover, kRfRecoverPeriodMs);
      break;
    default:
      break;  // no poster of the slave sends another command
  }
  return true;
}

// The descriptors that are open into set; the highest, or -1 when one is
// beyond what select can watch.
template <size_t N>
int fill_set(const int (&fds)[N], fd_set *set) {
  FD_ZERO(set);
  int top = 0;
  for (int fd : fds) {
    if (fd < 0) continue;
    // FD_SET on a descriptor this high would write outside the set, so the caller gets -1 and ends
    // the loop.
    if (fd >= FD_SETSIZE) return -1;
    FD_SET(fd, set);
    top = std::max(top, fd);
  }
  return top;
}

// A descriptor that was never opened is -1 and was left out of the set; FD_ISSET must not be
// called with it.
bool ready(int fd, const fd_set &set) { return fd >= 0 && FD_ISSET(fd, &set); }

void close_timers(RfLinkTimers &t) {
  for (int *fd : {&t.check_link, &t.recover, &t.reinit}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace

void recover_stations(RfLinkTaskCtx &l) {
  l.table.for_each([&](uint32_t, RfStat *st) {
    uint32_t lost_bit = mac_reg_read(kIdxConfig3Bit0);
    int32_t state = st->state;
    bool stale_beacon = state == RF_LINK_BEACON && rf_now_us() - st->last_beacon_us >= kBeaconLostUs;
    // With the bit at 0, every station that is not established is cleared. With it at 1, only a
    // stale beacon is: one seen at 10000000 us is dropped from 15000001 us on.
    if ((lost_bit == 0 && state != RF_LINK_ESTABLISHED) || (lost_bit == 1 && stale_beacon)) {
      rf_log("process_recover_state_timer_expiration", "Recover state %d to lost link\n", state);
      wait_clear(*st);
    }
  });
}

void periodic_reinit(RfLinkTaskCtx &l) {
  bool any = false;
  l.table.for_each([&](uint32_t, RfStat *st) { any = any || st->state == RF_LINK_ESTABLISHED; });
  // The restart hits the whole chip, so a single established station is enough to put it off.
  if (any) return;
  rf_log("process_periodic_reinit_timer_expiration", "Periodic reinitialize\n");
  set_all_lost_link_safely(l);
  rf_restart_link();
}

// Swaps the timers for an established link; rf_timers_link_ended is the reverse.
void rf_timers_established(RfLinkTaskCtx &l) {
  rf_timer_disarm(l.timers.recover);
  rf_timer_disarm(l.timers.reinit);
  rf_timer_arm(l.timers.check_link, l.period_ms[RF_PERIOD_CHECK_LINK]);
}

void rf_timers_link_ended(RfLinkTaskCtx &l) {
  rf_timer_disarm(l.timers.check_link);
  rf_timer_arm(l.timers.recover, kRfRecoverPeriodMs);
  rf_timer_arm(l.timers.reinit, kRfReinitPeriodMs);
}

void maintain_link_slave(RfLinkTaskCtx &l) {
  rf_log(__func__, "\n");
  int dev = dalfam_lmac_main_fd();
  for (int i = 0; i < RF_PERIOD_COUNT; ++i)
    if (l.period_ms[i] == 0) l.period_ms[i] = kRfDefaultPeriodMs[i];
  l.timers.check_link = create_timer();
  l.timers.recover = create_timer();
  l.timers.reinit = create_timer();
  rf_timer_arm(l.timers.recover, kRfRecoverPeriodMs);
  rf_timer_arm(l.timers.reinit, kRfReinitPeriodMs);

  // The descriptors are copied once, so they must be created before this line and keep their
  // numbers until the loop ends.
  const int fds[] = {dev, l.pipe_rd, l.timers.check_link, l.timers.recover, l.timers.reinit};
  while (!l.stop) {
    RF_TRACE(__func__);
    fd_set rd;
    int top = fill_set(fds, &rd);
    if (top < 0) {
      rf_syserr(__func__, "select", EBADF);
      break;
    }
    int n = select(top + 1, &rd, nullptr, nullptr, nullptr);
    if (n == 0) continue;
    if (n < 0) {
      if (errno == EINTR) continue;
      rf_syserr(__func__, "select", errno);
      break;
    }
    // The result -5 drops all links and restarts the chip. The recover timer is then armed because
    // no link is left for the check-link timer to watch.
    if (ready(dev, rd) && process_packet_from_spi(l) == -5) {
      reinitialise(l);
      rf_timer_arm(l.timers.recover, kRfRecoverPeriodMs);
    }
    if (ready(l.timers.check_link, rd)) process_slave_check_link_timer_expiration(l);
    if (ready(l.timers.recover, rd)) process_recover_state_timer_expiration(l);
    if (ready(l.timers.reinit, rd)) process_periodic_reinit_timer_expiration(l);
    if (ready(l.pipe_rd, rd) && !slave_process_request(l)) break;
  }
  close_timers(l.timers);
  // Set after the timers are closed, so whoever sees it true knows the loop will not touch them
  // again.
  l.ended = true;
}

void rf_link_start(RfLinkTaskCtx &l) {
  // Both flags are reset before the thread exists; a stop left over from an earlier run would end
  // the new loop at once. The earlier thread must have been joined, since assigning over a
  // joinable std::thread terminates the process.
  l.stop = false;
  l.ended = false;
  l.thread = std::thread([&l] { maintain_link_slave(l); });
}

void rf_link_stop(RfLinkTaskCtx &l) {
  l.stop = true;
  // Closing the write end makes the pipe readable: the thread wakes at once,
  // also while pairing, when no timer runs.
  {
    std::lock_guard lock(l.pipe_mu);
    if (l.pipe_wr >= 0) close(l.pipe_wr);
    // Marks the end as closed, so a second stop does not close a descriptor number that may have
    // been reused.
    l.pipe_wr = -1;
  }
  // The join comes after pipe_mu is released, so a writer waiting for the lock is not held up
  // until the thread ends. The link thread must not call this itself, as it cannot join itself.
  if (l.thread.joinable()) l.thread.join();
}
