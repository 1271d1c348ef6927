#pragma once
// Sends the logger's lines (every level) to a file in the device root for the
// lifetime of the object (the console gets them too), so tests can look for a
// line.
#include <string>
#include <string_view>

#include "temp_root.h"

namespace camd::test {

class LogCapture {
 public:
  explicit LogCapture(const TempRoot &root);
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;
  std::string text() const;
  bool contains(std::string_view needle) const { return text().find(needle) != std::string::npos; }
  // How many times needle occurs.
  int count(std::string_view needle) const;

 private:
  const TempRoot &root_;
};

}  // namespace camd::test
