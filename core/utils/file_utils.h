#pragma once
// Tests for files and folders, and file-system space.
//
// Paths are camera paths: these functions map them into the device root
// themselves (camd::root_path), so callers pass "/mnt/sd" as the camera knows
// it. A path that a caller already mapped stays as it is.
#include <cstdint>

struct tf_space_info {
  uint64_t total_bytes;  // block size * total blocks
  uint64_t avail_bytes;  // block size * blocks available to unprivileged users
  uint64_t free_bytes;   // block size * free blocks
};

// 0 when the path exists (any kind of file), -1 when it does not or for NULL.
int is_file_exist(const char *path);
// 0 when the path can be opened as a folder, -1 otherwise or for NULL.
int is_dir_exist(const char *path);
// Fills out with the figures of the file system that holds path; zeroes it
// when the query fails. A NULL path or out leaves out untouched.
void get_system_tf_info(const char *path, tf_space_info *out);
