/*
 * Keeps a log file bounded: each append flushes and measures it, and passing the limit leads to a
 * rotation that copies the log to a time-stamped file and reopens the original. The copy is handed
 * to a detached thread, which looks up the callback only once it runs. Its record travels by value
 * because the thread can outlive the call that started it.
 */
#include "log_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <thread>

#include "api_thr.h"
#include "device_root.h"
#include "exec_cmd.h"
#include "wall_clock.h"

namespace camd::log {
namespace {

struct UploadRecord {
  int size;
  char path[256];
};

// The upload thread: hands the copy to the callback registered at this moment,
// or deletes it when there is none.
void upload(UploadRecord rec, log_upload_callback (*current_cb)()) {
  // The kernel keeps the first 15 characters of the name.
  API_THR_SetName("log_func_callback");
  // Read once, so the test and the call use the same pointer. After the call the file is left in
  // place for the callback.
  log_upload_callback cb = current_cb();
  if (cb != nullptr) {
    cb(rec.path, rec.size);
    return;
  }
  std::printf("s_utils_log.cb:%p, unlink %s\n", reinterpret_cast<void *>(cb), rec.path);
  unlink(rec.path);
}

}  // namespace

bool LogFile::open(const char *path) {
  // Both paths are stored before the attempt, so append can retry the opening after a failure
  // here.
  path_ = path;
  host_path_ = root_path(path);
  file_ = std::fopen(host_path_.c_str(), "a");
  return file_ != nullptr;
}

void LogFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void LogFile::append(const char *text, size_t len, int limit, log_upload_callback (*current_cb)()) {
  if (file_ == nullptr) file_ = std::fopen(host_path_.c_str(), "a+");
  if (file_ == nullptr) return;
  std::fwrite(text, 1, len, file_);
  std::fflush(file_);
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) return;
  // Only a size above the limit rotates: with limit 0, 51200 bytes stay and 51201 rotate. The
  // flush above is needed for fstat to count the new text.
  if (st.st_size > (limit > 0 ? limit : kDefaultMaxSize)) rotate(current_cb);
}

void LogFile::rotate(log_upload_callback (*current_cb)()) {
  if (file_ != nullptr) {
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
  }
  const bool copied = make_upload_copy(current_cb) == 0;
  file_ = std::fopen(host_path_.c_str(), copied ? "w+" : "a+");
}

int LogFile::make_upload_copy(log_upload_callback (*current_cb)()) {
  // Must come before the new copy is created, whose name matches the same pattern.
  exec_cmd(kRemoveUploads);

  struct tm now {};
  int millis = 0;
  local_now(&now, &millis);
  char name[128];
  std::snprintf(name, sizeof name, kUploadPattern, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  UploadRecord rec{};
  std::snprintf(rec.path, sizeof rec.path, "%s", root_path(name).c_str());

  FILE *src = std::fopen(host_path_.c_str(), "r+");
  FILE *dst = std::fopen(rec.path, "w+");
  if (src == nullptr || dst == nullptr) {
    if (src != nullptr) std::fclose(src);
    if (dst != nullptr) std::fclose(dst);
    return -1;
  }
  char block[1024];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, src)) > 0) {
    std::fwrite(block, 1, n, dst);
    std::fflush(dst);
    rec.size += static_cast<int>(n);
  }
  std::fclose(src);
  std::fclose(dst);

  try {
    std::thread(upload, rec, current_cb).detach();
  } catch (const std::system_error &) {
    std::printf("pthread_create log_func_callback error\n");
  }
  // Also reached when the thread could not start: the copy exists, so rotate may empty the log.
  return 0;
}

}  // namespace camd::log
