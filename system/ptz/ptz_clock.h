#pragma once
// The clock of the pan/tilt control's time rules (3000 ms after a manual
// command, the return after the tracking idle time): wall-clock milliseconds.
#include <cstdint>

int64_t ptz_now_ms();
// Puts another clock in its place (nullptr: the wall clock again), so the
// time rules can be checked to the millisecond.
void ptz_clock_use(int64_t (*now_ms)());
