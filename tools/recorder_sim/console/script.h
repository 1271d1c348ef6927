#pragma once
// Script mode: console lines read from a file and handed out in order, with
// two lines of its own that pace the run:
//   sleep SECONDS        the next line waits that long
//   wait login [SECONDS] the next line waits until the camera is logged in
//                        (at most SECONDS, 60 when not given)
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace camd::recsim {

class Script {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the file; an error text when it cannot be read or a pacing line is
  // wrong.
  std::optional<std::string> load(const std::string &path);
  // The lines themselves (for tests and stdin-less runs).
  std::optional<std::string> set_lines(std::vector<std::string> lines);

  bool done() const { return next_ >= lines_.size(); }
  // The next console line when it is due; nullopt while a pacing line waits
  // or when the script is done. logged_in: the camera's state now.
  std::optional<std::string> next(Clock::time_point now, bool logged_in);
  // Set when a "wait login" ran out of time (the script goes on after it).
  bool timed_out() const { return timed_out_; }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
  bool waiting_ = false;
  Clock::time_point until_{};
  bool timed_out_ = false;
};

}  // namespace camd::recsim
