#pragma once
// The recorder's event log: one plain-text line per event (log-ins, alarms,
// the camera's reports, link changes), each stamped with the recorder's wall
// clock, written out at once so that a reader sees it while the run goes on.
#include <cstdio>
#include <mutex>
#include <string>

namespace camd::recsim {

class EventLog {
 public:
  // An empty path keeps nothing.
  explicit EventLog(const std::string &path);
  ~EventLog();
  EventLog(const EventLog &) = delete;
  EventLog &operator=(const EventLog &) = delete;

  bool open() const { return file_ != nullptr; }
  // "YYYY-MM-DD hh:mm:ss.mmm text"
  void add(const std::string &text);

 private:
  std::mutex mu_;
  FILE *file_ = nullptr;
};

}  // namespace camd::recsim
