/*
 * Gives the current milliseconds from a replaceable clock function, or wall time while none is
 * set.
 */
#include "ptz_clock.h"

#include <atomic>

#include "wall_clock.h"

namespace {
std::atomic<int64_t (*)()> s_clock{nullptr};
}  // namespace

int64_t ptz_now_ms() {
  // Loaded once, so a swap between the test and the call cannot bring in a null pointer.
  int64_t (*clock)() = s_clock.load();
  return clock != nullptr ? clock() : camd::wall_ms();
}

void ptz_clock_use(int64_t (*now_ms)()) { s_clock = now_ms; }
