#pragma once
// The host's board clock (board_clock.h): the machine's clock plus an offset
// kept in the device root, so a setting (by the recorder, NTP, the factory
// tool or the date stand-in) never moves the machine's clock and every process
// sharing the root sees the same time. Without a device root it is the
// machine's clock, and settings are refused.

namespace camd {

// The camera path of the offset file (milliseconds, decimal text).
inline constexpr const char *kClockOffsetFile = "/var/lib/hostclock/offset_ms";

}  // namespace camd
