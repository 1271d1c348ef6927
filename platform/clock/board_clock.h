#pragma once
// The board's clock under the wall-clock seam (core/clock/wall_clock.h), which
// every read and setting of wall-clock time goes through. The platform chosen
// when the build is configured implements it: on the camera it is the system
// clock; the host keeps the camera's time as an offset to the machine's clock
// in the device root (platform/host/clock), never moving the machine's clock.
#include <sys/time.h>

#include <cstdint>

namespace camd {

// The time, seconds and microseconds since 1970-01-01 UTC.
struct timeval board_clock_read();

// Sets the clock to utc_ms. 0, or -1 when it cannot be set.
int board_clock_set(int64_t utc_ms);

}  // namespace camd
