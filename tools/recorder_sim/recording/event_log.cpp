/*
 * Appends stamped lines to a text file opened once for appending; the time is taken before the
 * lock, so lines of concurrent callers can stand slightly out of order.
 */
#include "event_log.h"

#include <chrono>
#include <ctime>

namespace camd::recsim {

EventLog::EventLog(const std::string &path) {
  if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

EventLog::~EventLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void EventLog::add(const std::string &text) {
  if (file_ == nullptr) return;
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the second: 1234567 since the epoch gives 567.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::lock_guard lk(mu_);
  std::fprintf(file_, "%s.%03d %s\n", stamp, static_cast<int>(ms), text.c_str());
  std::fflush(file_);
}

}  // namespace camd::recsim
