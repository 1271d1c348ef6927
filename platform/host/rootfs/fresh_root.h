#pragma once
// A fresh device root for a test or a benchmark: a temporary folder made ready
// by populate.sh, with CAMD_ROOT pointing at it and the host stand-in programs
// first on PATH while it lives. Removed again at the end (kept when
// CAMD_KEEP_ROOT is set).
#include <string>
#include <string_view>

namespace camd::host {

class FreshRoot {
 public:
  FreshRoot();
  ~FreshRoot();
  FreshRoot(const FreshRoot &) = delete;
  FreshRoot &operator=(const FreshRoot &) = delete;

  const std::string &path() const { return path_; }
  // Host path of a camera path inside this root.
  std::string host(std::string_view camera_path) const;
  bool exists(std::string_view camera_path) const;
  // Writes a file (parent folders are made) and reads one back ("" when missing).
  void write(std::string_view camera_path, std::string_view content) const;
  std::string read(std::string_view camera_path) const;

  // The source and build folders of the project (CAMD_SOURCE_DIR and
  // CAMD_BINARY_DIR, else the folders of the build that made this program).
  static std::string source_dir();
  static std::string binary_dir();

 private:
  std::string path_;
  std::string old_root_;
  std::string old_path_;
  bool had_root_ = false;
};

}  // namespace camd::host
