// The host's board clock: the machine's clock plus the offset in the device root.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "board_clock.h"
#include "device_root.h"
#include "host_clock.h"

namespace camd {
namespace {

// The offset file is read again only when its modification time or size
// changed, so a clock read costs one stat on the host.
struct OffsetCache {
  std::mutex mutex;
  std::string path;
  struct timespec mtime {};
  off_t size = -1;
  int64_t offset_ms = 0;
};

// Never destroyed, like the logger that reads the clock: threads may read it
// while the process exits.
OffsetCache &cache() {
  static OffsetCache *const c = new OffsetCache;
  return *c;
}

int64_t host_offset_ms() {
  std::string path = root_path(kClockOffsetFile);
  struct stat st {};
  OffsetCache &c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (stat(path.c_str(), &st) != 0) {
    c.path.clear();
    c.size = -1;
    c.offset_ms = 0;
    return 0;
  }
  if (path == c.path && st.st_size == c.size && st.st_mtim.tv_sec == c.mtime.tv_sec &&
      st.st_mtim.tv_nsec == c.mtime.tv_nsec) {
    return c.offset_ms;
  }
  int64_t value = 0;
  if (FILE *f = std::fopen(path.c_str(), "r")) {
    long long v = 0;
    if (std::fscanf(f, "%lld", &v) == 1) value = v;
    std::fclose(f);
  }
  c.path = path;
  c.size = st.st_size;
  c.mtime = st.st_mtim;
  c.offset_ms = value;
  return value;
}

int64_t machine_ms() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

}  // namespace

struct timeval board_clock_read() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  if (device_root().empty()) return tv;
  int64_t us = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec + host_offset_ms() * 1000;
  tv.tv_sec = static_cast<time_t>(us / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
  if (tv.tv_usec < 0) {
    tv.tv_usec += 1000000;
    tv.tv_sec -= 1;
  }
  return tv;
}

int board_clock_set(int64_t utc_ms) {
  if (device_root().empty()) return -1;
  std::string path = root_path(kClockOffsetFile);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Written whole to a temporary file and renamed, so a reader never sees half a number.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return -1;
    out << (utc_ms - machine_ms()) << '\n';
    if (!out.flush()) return -1;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return -1;
  return 0;
}

}  // namespace camd
