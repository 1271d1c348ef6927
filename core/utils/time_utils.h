#pragma once
// Time helpers. Both read the camera's wall clock (core/clock), never the
// machine's clock directly.
#include <cstdint>

// Wall-clock milliseconds since 1970-01-01 UTC.
int64_t utc_time_ms();

// Room a localtime_string buffer needs.
inline constexpr int LOCALTIME_STRING_MAX = 64;

// Local time as text into buf (LOCALTIME_STRING_MAX bytes); returns the length.
// mode 0: "2024-03-05 07:08:09"; mode 1: the Chinese weekday between date and
// time ("2024-03-05 星期二 07:08:09"); mode 2: the English one ("Tue"). Any
// other mode writes nothing, prints "mode error %d\n" and returns what that
// print returns. -1 for a NULL buf.
int localtime_string(char *buf, int mode);
