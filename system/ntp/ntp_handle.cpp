// The "ntp" thread: synchronises the clock at start, on request and every
// refresh_time seconds, retrying a failed exchange about every 5.5 s; and the
// recorder's direct clock setting.
#include "ntp_handle.h"

#include <cstring>

#include "ntp_internal.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

constexpr int kTickMs = 500;
constexpr int kRetryWaitMs = 5000;

void ntp_sync_loop(NtpHandle &h) {
  int tick = 0;
  do {
    // A request made while the exchange runs is kept for the next tick.
    const bool requested = h.sync_request.exchange(false);
    if (tick == 0 || requested) {
      // The settings are read live; the name is copied whole before use.
      char server[sizeof h.conf->ntp.server];
      std::memcpy(server, h.conf->ntp.server, sizeof server);
      server[sizeof server - 1] = '\0';
      if (ntp_sync_once(server, h.conf->ntp.port) != 0) {
        h.sync_request = true;
        LOG_W("ntp sync faild");
        if (!h.thread.sleep_ms(kRetryWaitMs)) return;
      } else {
        LOG_I("ntp sync successful");
        ++tick;
      }
    } else if (++tick > 2 * static_cast<int64_t>(h.conf->ntp.refresh_time)) {
      tick = 0;
    }
  } while (h.thread.sleep_ms(kTickMs));
}

}  // namespace

NtpHandle &ntp_handle() {
  static NtpHandle h;
  return h;
}

int ntp_handle_init(SystemNtpConf *conf) {
  if (conf == nullptr) return -1;
  NtpHandle &h = ntp_handle();
  h.thread.stop();
  h.conf = conf;
  h.sync_request = true;
  h.sync_times = 0;
  system_handle_timezone_set(conf->zone);
  return 0;
}

int ntp_handle_start() {
  NtpHandle &h = ntp_handle();
  if (h.thread.started()) return 0;
  if (h.conf == nullptr || !h.thread.start("ntp", [&h] { ntp_sync_loop(h); })) {
    LOG_E("pthread_create record_main_loop error");
    return -1;
  }
  return 0;
}

int ntp_handle_stop() {
  ntp_handle().thread.stop();
  return 0;
}

int ntp_handle_uninit() {
  NtpHandle &h = ntp_handle();
  h.thread.stop();
  h.sync_times = 0;
  h.lasttimestamp = 0;
  h.conf = nullptr;
  h.sync_request = false;
  return 0;
}

int ntp_handle_sync_immediately() {
  ntp_handle().sync_request = true;
  return 0;
}

int ntp_handle_sync_times() { return ntp_handle().sync_times; }

int ntp_handle_set_time(uint32_t seconds) {
  camd::wall_set_ms(static_cast<int64_t>(seconds) * 1000);
  ++ntp_handle().sync_times;
  return 0;
}
