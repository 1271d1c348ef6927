#pragma once
// Helpers of the camera pipeline tests.
#include <string>
#include <string_view>

#include "camera_param.h"
#include "temp_root.h"

namespace camd::test {

// The camera part of app.json's built-in capability set.
camera_capset default_camera_capset();
// The same, reordered as the camera parameters take it.
camera_default_capset default_camera_caps();

// Sends the logger's lines to a file in the device root for the lifetime of
// the object (the console gets them too), so tests can look for a line.
class LogCapture {
 public:
  explicit LogCapture(const TempRoot &root);
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;
  std::string text() const;
  bool contains(std::string_view needle) const { return text().find(needle) != std::string::npos; }

 private:
  const TempRoot &root_;
};

}  // namespace camd::test
