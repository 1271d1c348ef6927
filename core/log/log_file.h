#pragma once
// The logger's file side: appending lines to the bounded log file and turning
// it into an upload copy when it passes its limit. Internal to the logger; the
// caller holds the logger's lock.
#include <cstdio>
#include <string>

#include "utils_log.h"

namespace camd::log {

// Size limit used when none (0 or negative) is set.
inline constexpr int kDefaultMaxSize = 51200;
// Where the upload copies go (camera path, strftime-like fields filled in).
inline constexpr const char *kUploadPattern = "/tmp/%04d-%02d-%02d_%02d_%02d_%02d.upload.log";
// Removes every earlier upload copy.
inline constexpr const char *kRemoveUploads = "rm /tmp/*.upload.log";

class LogFile {
 public:
  // path is the camera path of the log file. Opens it with "a"; false when it
  // cannot be opened.
  bool open(const char *path);
  void close();
  bool is_open() const { return file_ != nullptr; }
  const std::string &path() const { return path_; }

  // Appends text, flushes it and rotates when the file is now larger than
  // limit (kDefaultMaxSize when limit <= 0). A closed file is reopened with
  // "a+" first; when that fails the text is dropped.
  void append(const char *text, size_t len, int limit, log_upload_callback (*current_cb)());

  // Closes the file, makes an upload copy and reopens it: emptied ("w+") after
  // a good copy, for appending ("a+") when the copy failed.
  void rotate(log_upload_callback (*current_cb)());

 private:
  // Deletes the older copies, copies the file to a new one and hands it to a
  // detached "log_func_callback" thread. 0, or -1 when the copy failed.
  int make_upload_copy(log_upload_callback (*current_cb)());

  FILE *file_ = nullptr;
  std::string path_;       // camera path
  std::string host_path_;  // the same, mapped into the device root
};

}  // namespace camd::log
