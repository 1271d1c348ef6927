#include "utils_log.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "log_file.h"
#include "log_text.h"
#include "wall_clock.h"

namespace {

constexpr size_t kFileLineMax = 2048;

struct Level {
  const char *word;
  const char *colour;
};

Level level_of(int level) {
  switch (level) {
    case LOG_LEVEL_TRACE: return {"TRACE", ""};
    case LOG_LEVEL_DEBUG: return {"DEBUG", "\033[1;32m"};
    case LOG_LEVEL_INFO: return {"!INFO", "\033[1;36m"};
    case LOG_LEVEL_WARN: return {"!WARN", "\033[1;33m"};
    default: return {"ERROR", "\033[1;31m"};
  }
}

// The logger state. The settings are single words read without the lock; the
// lock serialises the file (appends, rotations) and its line buffer.
struct Logger {
  std::atomic<bool> active{false};
  std::atomic<int> plevel{0};
  std::atomic<int> wlevel{0};
  std::atomic<int> wt{0};
  std::atomic<int> max_size{0};
  std::atomic<log_upload_callback> cb{nullptr};
  std::mutex mutex;
  std::unique_ptr<camd::log::LogFile> file;  // under mutex
  char buf[kFileLineMax];                     // under mutex
};

// Never destroyed: module threads keep logging while the process exits (a
// fatal error ends camd with exit()), so the state must outlive the static
// destructors that exit runs.
Logger &logger() {
  static Logger *const l = new Logger;
  return *l;
}

log_upload_callback current_cb() { return logger().cb.load(); }

}  // namespace

int utils_log_print(int level, const char *format, ...) {
  const int saved_errno = errno;
  Logger &l = logger();
  if (!l.active.load()) return -1;
  if (level > l.plevel.load()) return 0;
  if (format == nullptr) return 0;

  struct tm t {};
  int ms = 0;
  camd::local_now(&t, &ms);
  const Level lv = level_of(level);
  va_list ap;
  va_start(ap, format);
  // Arguments carry text from outside: it is cleaned here, once for every
  // line of the system, so that none of it can forge or hide a line.
  const std::string text = camd::log::expand_clean(format, ap, saved_errno);
  va_end(ap);

  if (l.wt.load() != 0 && level <= l.wlevel.load()) {
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.file) {
      int n = std::snprintf(l.buf, sizeof l.buf, "%04d/%02d/%02d %02d:%02d:%02d.%03d %s %s\n",
                            t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                            t.tm_sec, ms, lv.word, text.c_str());
      size_t len = n < 0 ? 0 : static_cast<size_t>(n);
      if (len >= sizeof l.buf) {  // cut, but the line still ends with its newline
        len = sizeof l.buf - 1;
        l.buf[len - 1] = '\n';
      }
      l.file->append(l.buf, len, l.max_size.load(), current_cb);
    }
  }

  std::printf("%s%04d/%02d/%02d %02d:%02d:%02d.%03d %s %s\n\033[m", lv.colour, t.tm_year + 1900,
              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, lv.word, text.c_str());
  std::fflush(stdout);
  errno = saved_errno;
  return 0;
}

int utils_log_init(const char *file, int plevel, int wlevel, int wt, int max_size) {
  Logger &l = logger();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.active = false;
  if (l.file) l.file->close();
  l.file.reset();
  l.cb = nullptr;
  l.max_size = max_size;
  l.plevel = 0;
  l.wlevel = 0;
  l.wt = 0;
  auto f = std::make_unique<camd::log::LogFile>();
  if (file == nullptr || !f->open(file)) {
    std::printf("log_ctrl_create error to open file %s\n", file != nullptr ? file : "(null)");
    return 0;
  }
  l.file = std::move(f);
  l.plevel = plevel;
  l.wlevel = wlevel;
  l.wt = wt;
  l.active = true;
  return 0;
}

int utils_log_uninit() {
  Logger &l = logger();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.active = false;
  if (l.file) l.file->close();
  l.file.reset();
  return 0;
}

int utils_log_param_set(int plevel, int wlevel, int max_size, int force, log_upload_callback cb) {
  Logger &l = logger();
  if (!l.active.load()) return -1;
  l.plevel = plevel;
  l.wlevel = wlevel;
  l.max_size = max_size;
  l.cb = cb;
  if (force == 1 && cb != nullptr) {
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.file) l.file->rotate(current_cb);
  }
  return 0;
}

int utils_log_param_get(int *plevel, int *wlevel, int *max_size, log_upload_callback *cb) {
  Logger &l = logger();
  if (plevel != nullptr) *plevel = l.plevel.load();
  if (wlevel != nullptr) *wlevel = l.wlevel.load();
  if (max_size != nullptr) *max_size = l.max_size.load();
  if (cb != nullptr) *cb = l.cb.load();
  return 0;
}

int utils_log_level_set(int plevel, int wlevel) {
  Logger &l = logger();
  l.plevel = plevel;
  l.wlevel = wlevel;
  return 0;
}
