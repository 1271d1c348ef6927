/*
 * Reads parameter files whole and replaces them so that a reader finds either the old text or the
 * new one. A save maps the camera paths through the device root, takes the lock of each file, then
 * writes the main file and the backup in turn. Each write makes the folder if needed, fills and
 * flushes a temporary file and renames it over the target. The lock table and the rename hook are
 * shared by the whole process. Reading takes no lock, because the rename swaps in a finished file
 * in one step.
 */
#include "param_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "device_root.h"
#include "utils_log.h"

namespace camd {

namespace {

std::function<void(const char *)> &rename_hook() {
  static std::function<void(const char *)> hook;
  return hook;
}

// One lock per file (by the path the process opens), created on first use
// and kept for the life of the process.
std::mutex &file_lock(const std::string &host_path) {
  static std::mutex table_lock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  // This guards only the map. The returned lock stays valid afterwards because entries are not
  // removed, and the caller takes it once the table is free again.
  std::lock_guard<std::mutex> guard(table_lock);
  auto &slot = locks[host_path];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// For "/mnt/config/json/app.json" the result is "/mnt/config/json", for "/app.json" it is "/", and
// for a bare name ".", so the climb in make_dirs comes to an end.
std::string parent_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_dir(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder and its missing parents with mode 0775.
bool make_dirs(const std::string &dir) {
  if (dir.empty() || is_dir(dir)) return true;
  if (!make_dirs(parent_of(dir))) return false;
  // Another thread or process may make the folder between the check and mkdir, so EEXIST is a
  // success when a folder is there.
  return mkdir(dir.c_str(), 0775) == 0 || (errno == EEXIST && is_dir(dir));
}

bool write_all(int fd, const std::string &text) {
  const char *p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void sync_dir(const std::string &dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Temporary file, flush, rename over the target. The caller holds the file's lock.
int replace_file(const char *camera_target, const std::string &target, const std::string &text) {
  // Kept in the target's folder because rename works only within one file system.
  std::string tmp = target + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    LOG_E("open %s error: %s", tmp.c_str(), std::strerror(errno));
    return -1;
  }
  bool ok = write_all(fd, text) && fsync(fd) == 0;
  // Saved before close, which may overwrite errno.
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    LOG_E("write %s error: %s", tmp.c_str(), std::strerror(err));
    unlink(tmp.c_str());
    return -1;
  }
  if (rename_hook()) rename_hook()(camera_target);
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    LOG_E("rename %s error: %s", target.c_str(), std::strerror(errno));
    unlink(tmp.c_str());
    return -1;
  }
  // The new name is an entry in the folder, so the folder is flushed too for the rename to last
  // through a power cut.
  sync_dir(parent_of(target));
  return 0;
}

int save_one(const char *camera_path, const std::string &target, const std::string &text) {
  std::string dir = parent_of(target);
  if (!make_dirs(dir)) {
    LOG_E("mkdir %s error", dir.c_str());
    return -1;
  }
  return replace_file(camera_path, target, text);
}

}  // namespace

int param_file_save(const char *path, const char *backup_path, const std::string &text) {
  if (path == nullptr || *path == '\0') return -1;
  std::string main_file = root_path(path);
  bool with_backup = backup_path != nullptr && *backup_path != '\0';
  std::string backup_file = with_backup ? root_path(backup_path) : std::string();

  std::unique_lock<std::mutex> main_lock(file_lock(main_file), std::defer_lock);
  std::unique_lock<std::mutex> backup_lock;
  if (with_backup && backup_file != main_file) {
    backup_lock = std::unique_lock<std::mutex>(file_lock(backup_file), std::defer_lock);
    // std::lock takes both without deadlock, even when another save names the two files in the
    // opposite order. If both paths are one file there is a single lock, which must not be taken
    // twice.
    std::lock(main_lock, backup_lock);
  } else {
    main_lock.lock();
  }

  int ret = save_one(path, main_file, text);
  if (with_backup && save_one(backup_path, backup_file, text) != 0) ret = -1;
  return ret;
}

std::optional<std::string> param_file_read(const char *path, size_t max_bytes) {
  if (path == nullptr) return std::nullopt;
  std::string file = root_path(path);
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // A file of exactly max_bytes is accepted: with a limit of 10240, 10240 bytes pass and 10241
    // are refused.
    if (text.size() > max_bytes) {
      LOG_E("config file %s is longer than %zu bytes", path, max_bytes);
      ok = false;
      break;
    }
  }
  close(fd);
  if (!ok) return std::nullopt;
  return text;
}

void param_file_set_rename_hook(std::function<void(const char *target)> hook) {
  rename_hook() = std::move(hook);
}

}  // namespace camd
