#pragma once
// The wall clock of the camera. Every read and every setting of wall-clock time
// goes through here, to the board's clock (board_clock.h): on the camera the
// system clock; on the host an offset kept in the device root, never the
// machine's clock, so every process sharing that root sees the same time.
#include <sys/time.h>

#include <cstdint>
#include <ctime>

namespace camd {

// Wall-clock time, seconds and microseconds since 1970-01-01 UTC.
struct timeval wall_timeval();

// Wall-clock milliseconds since 1970-01-01 UTC.
int64_t wall_ms();

// Wall-clock seconds since 1970-01-01 UTC.
time_t wall_seconds();

// Sets the wall clock to utc_ms. Returns 0, or -1 when it cannot be set.
int wall_set_ms(int64_t utc_ms);

// Converts t to the camera's local time, by the time zone in /etc/TZ of the
// device root (read afresh on every call, as the camera's C library does; a
// missing or empty file means UTC).
bool local_tm(time_t t, struct tm *out);

// The current local time with milliseconds.
bool local_now(struct tm *out, int *millis);

}  // namespace camd
