// The host's board clock: the machine's clock plus the offset in the device root.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "board_clock.h"
#include "device_root.h"
#include "host_clock.h"

namespace camd {
namespace {

// The offset is read from its file only when the file changed: an inotify
// watch on the file's folder says so, so a clock read costs one non-blocking
// read of the watch. Where no watch can be had (the folder does not exist
// yet, no inotify instance is left) the file's modification time and size
// tell, at the cost of a stat.
struct OffsetCache {
  std::mutex mutex;
  std::string root;  // the device root the cache belongs to (CAMD_ROOT as given)
  std::string path;  // the offset file under it
  int watch_fd = -1;
  int watch = -1;      // on the file's folder; -1: none
  bool known = false;  // offset_ms is the file's (or 0 for no file)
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

int64_t read_offset(const std::string &path) {
  int64_t value = 0;
  if (FILE *f = std::fopen(path.c_str(), "r")) {
    long long v = 0;
    if (std::fscanf(f, "%lld", &v) == 1) value = v;
    std::fclose(f);
  }
  return value;
}

void drop_watch(OffsetCache &c) {
  if (c.watch >= 0) inotify_rm_watch(c.watch_fd, c.watch);
  c.watch = -1;
  c.known = false;
}

// Whether something happened in the watched folder since the last look.
bool watch_fired(OffsetCache &c) {
  bool fired = false;
  alignas(struct inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = read(c.watch_fd, buf, sizeof buf);
    if (n <= 0) break;
    fired = true;
    for (ssize_t at = 0; at < n;) {
      const auto *e = reinterpret_cast<const struct inotify_event *>(buf + at);
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) c.watch = -1;  // the folder went away
      at += static_cast<ssize_t>(sizeof *e + e->len);
    }
  }
  return fired;
}

// The offset when the stat of the file says it is unchanged, else read anew.
int64_t offset_by_stat(OffsetCache &c) {
  struct stat st {};
  if (stat(c.path.c_str(), &st) != 0) {
    c.size = -1;
    c.offset_ms = 0;
    return 0;
  }
  if (st.st_size != c.size || st.st_mtim.tv_sec != c.mtime.tv_sec || st.st_mtim.tv_nsec != c.mtime.tv_nsec) {
    c.size = st.st_size;
    c.mtime = st.st_mtim;
    c.offset_ms = read_offset(c.path);
  }
  return c.offset_ms;
}

int64_t host_offset_ms(const char *root) {
  OffsetCache &c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.root != root) {
    drop_watch(c);
    c.root = root;
    c.path = root_path(kClockOffsetFile);
    c.size = -1;
  }
  if (c.watch_fd < 0) c.watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (c.watch_fd < 0) return offset_by_stat(c);
  if (c.watch >= 0 && watch_fired(c)) c.known = false;
  if (c.watch < 0) {
    const std::string folder = std::filesystem::path(c.path).parent_path().string();
    c.watch = inotify_add_watch(c.watch_fd, folder.c_str(),
                                IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF);
    c.known = false;
    if (c.watch < 0) return offset_by_stat(c);
  }
  if (!c.known) {
    c.offset_ms = read_offset(c.path);
    c.known = true;
  }
  return c.offset_ms;
}

// The device root in force (CAMD_ROOT), or NULL; read without building a string,
// as every clock read asks.
const char *host_root() {
  const char *r = std::getenv("CAMD_ROOT");
  return r != nullptr && *r != '\0' ? r : nullptr;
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
  const char *root = host_root();
  if (root == nullptr) return tv;
  int64_t us = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec + host_offset_ms(root) * 1000;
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
