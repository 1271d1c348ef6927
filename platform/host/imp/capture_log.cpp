/*
 * Appends one line for each logged picture to a file opened on first use, with a mutex keeping
 * lines from different threads apart.
 */
#include "capture_log.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace imp_host {

namespace {

struct CaptureLog {
  std::mutex mu;
  FILE *file = nullptr;
  CaptureLog() {
    const char *path = std::getenv("CAMD_IMP_CAPTURE_LOG");
    if (path != nullptr && *path != '\0') file = std::fopen(path, "a");
  }
};

// Never destroyed: encoder threads may still write at exit.
CaptureLog &log() {
  static auto *l = new CaptureLog;
  return *l;
}

}  // namespace

void capture_log(int chn, uint32_t seq, int64_t capture_us) {
  CaptureLog &l = log();
  // file is set only in the constructor, so it can be tested before locking.
  if (l.file == nullptr) return;
  std::lock_guard lock(l.mu);
  std::fprintf(l.file, "%d %" PRIu32 " %" PRId64 "\n", chn, seq, capture_us);
  std::fflush(l.file);
}

}  // namespace imp_host
