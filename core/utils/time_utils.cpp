/*
 * Gives the wall clock as milliseconds or as local time text with an optional weekday.
 */
#include "time_utils.h"

#include <cstdio>
#include <ctime>

#include "wall_clock.h"

namespace {

constexpr const char *kWeekdayZh[7] = {"星期日", "星期一", "星期二", "星期三",
                                       "星期四", "星期五", "星期六"};
constexpr const char *kWeekdayEn[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

int64_t utc_time_ms() { return camd::wall_ms(); }

int localtime_string(char *buf, int mode) {
  if (buf == nullptr) return -1;
  if (mode < 0 || mode > 2) return std::printf("mode error %d\n", mode);
  struct tm t {};
  camd::local_tm(camd::wall_seconds(), &t);
  // An out-of-range weekday becomes 0, Sunday, keeping the table index in bounds.
  const int wday = (t.tm_wday >= 0 && t.tm_wday < 7) ? t.tm_wday : 0;
  int n;
  if (mode == 0) {
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 print as 2024-03.
    n = std::snprintf(buf, LOCALTIME_STRING_MAX, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  } else {
    n = std::snprintf(buf, LOCALTIME_STRING_MAX, "%d-%02d-%02d %s %02d:%02d:%02d", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, mode == 1 ? kWeekdayZh[wday] : kWeekdayEn[wday],
                      t.tm_hour, t.tm_min, t.tm_sec);
  }
  // snprintf returns the untruncated length, so a 70-character text is reported as the 63 that
  // fit.
  return n < LOCALTIME_STRING_MAX ? n : LOCALTIME_STRING_MAX - 1;
}
