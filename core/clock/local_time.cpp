#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "device_root.h"
#include "wall_clock.h"

namespace camd {
namespace {

// The camera's C library takes its time zone from the first line of /etc/TZ, a
// POSIX TZ string such as "CST-8". The host C library reads TZ from the
// environment, so the string is handed to it there; the lock keeps the switch
// and the conversion together.
// Plain characters, so that exit destroys nothing that a thread still
// converting a time would read. A TZ line is at most 127 characters.
std::mutex g_tz_mutex;
char g_tz_applied[128] = "\x01";  // nothing applied yet

// Adding a variable may move the environment array, and a thread reading the
// environment at that moment (getenv, as root_path does on every call) reads
// freed memory and can crash. So TZ is put into the environment here, while
// the program is still single-threaded; every later switch only replaces its
// value, which leaves the array where it is. ":/etc/localtime" means the same
// to the C library as no TZ at all.
[[maybe_unused]] const bool g_tz_present = [] {
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  return true;
}();

std::string read_tz_file() {
  std::string tz;
  if (FILE *f = std::fopen(root_path("/etc/TZ").c_str(), "r")) {
    char line[128] = {0};
    if (std::fgets(line, sizeof line, f) != nullptr) {
      tz = line;
      while (!tz.empty() && (tz.back() == '\n' || tz.back() == '\r' || tz.back() == ' ')) tz.pop_back();
    }
    std::fclose(f);
  }
  return tz.empty() ? std::string("UTC0") : tz;
}

}  // namespace

bool local_tm(time_t t, struct tm *out) {
  if (out == nullptr) return false;
  std::string tz = read_tz_file();
  std::lock_guard<std::mutex> lock(g_tz_mutex);
  if (tz != g_tz_applied) {
    setenv("TZ", tz.c_str(), 1);
    tzset();
    std::snprintf(g_tz_applied, sizeof g_tz_applied, "%s", tz.c_str());
  }
  return localtime_r(&t, out) != nullptr;
}

bool local_now(struct tm *out, int *millis) {
  struct timeval tv = wall_timeval();
  if (millis != nullptr) *millis = static_cast<int>(tv.tv_usec / 1000);
  return local_tm(tv.tv_sec, out);
}

}  // namespace camd
