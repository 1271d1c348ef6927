// The camera's clock: the system clock.
#include "board_clock.h"

namespace camd {

struct timeval board_clock_read() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  return tv;
}

int board_clock_set(int64_t utc_ms) {
  struct timeval tv {};
  tv.tv_sec = static_cast<time_t>(utc_ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((utc_ms % 1000) * 1000);
  return settimeofday(&tv, nullptr) == 0 ? 0 : -1;
}

}  // namespace camd
