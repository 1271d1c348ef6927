#pragma once
// The POSIX time-zone string of a zone offset.
#include <cstddef>
#include <cstdint>

// zone in seconds east of UTC: 0 gives "GMT0", others "GMT%c%02d:%02d" with
// the sign inverted as POSIX wants it (28800 gives "GMT-08:00"). Writes at
// most size bytes; 0, or -1 for a NULL buffer or size 0.
int tzone_int2s(int32_t zone, char *buffer, size_t size);
