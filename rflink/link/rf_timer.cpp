// Monotonic timerfds of the link thread.
#include "link/rf_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

#include "rf_log.h"

namespace {

// Wraps timerfds for a select loop: arming makes a timer periodic, and rf_timer_expired reads the
// count to clear its readiness. Several expiries since the last read are reported as one. A
// negative descriptor is ignored when arming or disarming.
void set_timer(int fd, uint32_t ms) {
  if (fd < 0) return;
  struct itimerspec its {};
  // For example, 1500 ms becomes 1 s and 500000000 ns.
  its.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  its.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  its.it_interval = its.it_value;
  timerfd_settime(fd, 0, &its, nullptr);
}

}  // namespace

int create_timer() {
  int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) rf_syserr(__func__, "timerfd_create", errno);
  return fd;
}

void rf_timer_arm(int fd, uint32_t ms) { set_timer(fd, ms); }
void rf_timer_disarm(int fd) { set_timer(fd, 0); }

bool rf_timer_expired(int fd, const char *func) {
  uint64_t count = 0;
  ssize_t n = read(fd, &count, sizeof(count));
  if (n == static_cast<ssize_t>(sizeof(count))) return true;
  if (n < 0 && errno == EAGAIN) return false;
  rf_syserr(func, "read", n < 0 ? errno : EIO);
  return true;
}
