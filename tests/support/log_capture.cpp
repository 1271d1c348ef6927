/*
 * Keeps no copy of the log: each query reads the whole file again.
 */
#include "log_capture.h"

#include "utils_log.h"

namespace camd::test {

namespace {
constexpr const char *kLogFile = "/tmp/test_capture.log";
}  // namespace

LogCapture::LogCapture(const TempRoot &root) : root_(root) { utils_log_init(kLogFile, 5, 5, 1, 10 << 20); }

LogCapture::~LogCapture() { utils_log_uninit(); }

std::string LogCapture::text() const { return root_.read(kLogFile); }

int LogCapture::count(std::string_view needle) const {
  const std::string t = text();
  int n = 0;
  // Steps past each match, so "aa" counts once in "aaa". The needle must not be empty, or the
  // search would stay in place.
  for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace camd::test
