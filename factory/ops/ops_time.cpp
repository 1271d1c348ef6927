// Slots 17 and 18: the camera's clock and time zone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ops_bus.h"
#include "ops_slots.h"
#include "prog_run.h"
#include "system_cmd.h"
#include "utils_log.h"

namespace factory_ops {

namespace {

constexpr int kTimeTextMax = 57;

bool time_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '.' || c == ' ' || c == '\t';
}

}  // namespace

int OnSetTime(TlibSession *session, const char *time, int length) {
  if (session == nullptr || time == nullptr) return 0;
  if (length < 1 || length > kTimeTextMax) return 0;
  for (int i = 0; i < length; i++)
    if (!time_char(time[i])) return 0;
  char text[kTimeTextMax + 1];
  ops_text(time, length, text, sizeof text);
  // The text reaches date as one argument; no shell reads it.
  camd::prog_run({"date", "-s", text});
  return 1;
}

// The tool sends hours from UTC-12: 12 is UTC.
int OnSetTimeZone(TlibSession *session, const char *value, int length) {
  if (session == nullptr || value == nullptr) return 0;
  char text[16];
  ops_text(value, length, text, sizeof text);
  // Up to 15 digits: the zone below cannot overflow 64 bits.
  const long long v = std::strtoll(text, nullptr, 10);
  std::printf("nTimeZone = %lld  \n", v - 12);
  const long long zone = v * 3600 - 43200;
  if (!system_zone_ok(zone)) {
    LOG_E("time zone %lld refused: UTC-12 to UTC+14 are 0 to 26", v);
    return 0;
  }
  SystemNtpConf conf{};
  static_assert(sizeof conf == 80);
  if (!OPS_BUS(SDK_CMD_SYSTEM_NTP_CONF_GET, &conf)) return 0;
  conf.zone = static_cast<int32_t>(zone);
  return OPS_BUS(SDK_CMD_SYSTEM_NTP_CONF_SET, &conf) ? 1 : 0;
}

}  // namespace factory_ops
