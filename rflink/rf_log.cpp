// Library logging to the console and the monotonic clock.
#include "rf_log.h"

#include <string.h>
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

// Formats the library's console and error lines and wraps the monotonic clock and sleep. The
// standard output functions flush after each call, so text does not wait in the buffer.
void rf_log(const char *func, const char *fmt, ...) {
  // One write per line, so that lines of several threads do not mix.
  char line[1024];
  int n = std::snprintf(line, sizeof(line), "%s(): ", func);
  if (n < 0) return;
  // snprintf returns the length it wanted to write; without this check an over-long name would
  // make the remaining size wrap around.
  if (static_cast<size_t>(n) < sizeof(line)) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line + n, sizeof(line) - static_cast<size_t>(n), fmt, ap);
    va_end(ap);
  }
  std::fputs(line, stdout);
  std::fflush(stdout);
}

void rf_print(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::fflush(stdout);
}

void rf_syserr(const char *func, const char *call, int err) {
  char buf[1024];
  // This form of strerror_r returns the text, which need not be in buf.
  const char *text = strerror_r(err, buf, sizeof(buf));
  std::fprintf(stderr, "%s() %s: %s\n", func, call, text);
}

uint64_t rf_now_us() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void rf_sleep_ms(uint32_t ms) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // nanosleep stores the time left in ts, so a restart sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
