#pragma once
// A fresh device root for one test: a temporary folder made ready by the host
// platform's populate script, with CAMD_ROOT pointing at it and the host
// stand-in programs first on PATH. Removed again when the test ends.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace camd::test {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot &) = delete;
  TempRoot &operator=(const TempRoot &) = delete;

  const std::string &path() const { return path_; }
  // Host path of a camera path inside this root.
  std::string host(std::string_view camera_path) const;
  bool exists(std::string_view camera_path) const;
  // Writes a file (parent folders are made) and reads one back ("" when missing).
  void write(std::string_view camera_path, std::string_view content) const;
  std::string read(std::string_view camera_path) const;

  // The source and build folders of the project (from the test's environment).
  static std::string source_dir();
  static std::string binary_dir();

 private:
  std::string path_;
  std::string old_root_;
  std::string old_path_;
  bool had_root_ = false;
};

// A test fixture that gives every case its own device root.
class RootTest : public ::testing::Test {
 protected:
  TempRoot root;
};

}  // namespace camd::test
