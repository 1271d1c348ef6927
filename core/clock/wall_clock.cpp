#include "wall_clock.h"

#include "board_clock.h"

namespace camd {

struct timeval wall_timeval() {
  return board_clock_read();
}

int64_t wall_ms() {
  struct timeval tv = wall_timeval();
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

time_t wall_seconds() { return wall_timeval().tv_sec; }

int wall_set_ms(int64_t utc_ms) { return board_clock_set(utc_ms); }

}  // namespace camd
