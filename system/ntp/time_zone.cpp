// The time zone: its POSIX string and the zone file "/etc/TZ" that the C
// library reads.
#include "time_zone.h"

#include <cstdio>
#include <cstdlib>

#include "exec_cmd.h"
#include "ntp_handle.h"

int tzone_int2s(int32_t zone, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return -1;
  if (zone == 0) {
    std::snprintf(buffer, size, "GMT0");
    return 0;
  }
  const int64_t z = zone;
  const int64_t a = std::llabs(z);
  std::snprintf(buffer, size, "GMT%c%02lld:%02lld", z < 0 ? '+' : '-', static_cast<long long>(a / 3600),
                static_cast<long long>((a % 3600) / 60));
  return 0;
}

int system_handle_timezone_set(int32_t zone) {
  char tz[16];
  tzone_int2s(zone, tz, sizeof tz);
  // The string is made from the number alone: nothing in it reaches the shell
  // but letters, digits, '+', '-' and ':'.
  char cmd[64];
  std::snprintf(cmd, sizeof cmd, "echo %s > /etc/TZ", tz);
  exec_cmd(cmd);
  return 0;
}
