/*
 * Answers existence and free-space questions by mapping each camera path into the device root and
 * asking the system.
 */
#include "file_utils.h"

#include <dirent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "device_root.h"

int is_file_exist(const char *path) {
  if (path == nullptr) return -1;
  return access(camd::root_path(path).c_str(), F_OK) == 0 ? 0 : -1;
}

int is_dir_exist(const char *path) {
  if (path == nullptr) return -1;
  // Opening needs read permission, so a folder that exists but cannot be read also gives -1.
  DIR *d = opendir(camd::root_path(path).c_str());
  if (d == nullptr) return -1;
  closedir(d);
  return 0;
}

void get_system_tf_info(const char *path, tf_space_info *out) {
  if (path == nullptr || out == nullptr) return;
  struct statvfs st {};
  if (statvfs(camd::root_path(path).c_str(), &st) != 0) {
    std::memset(out, 0, sizeof(*out));
    return;
  }
  // The block counts are in f_frsize units. 64 bits are needed: 4096 * 7800000 is 31948800000.
  const uint64_t block = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  out->total_bytes = block * st.f_blocks;
  out->avail_bytes = block * st.f_bavail;
  out->free_bytes = block * st.f_bfree;
}
