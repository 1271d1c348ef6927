/*
 * Splits a script into console lines, which go to the caller, and pacing lines, which are used up
 * here. Pacing lines are checked when the script is set, so next() parses them again without
 * looking at the result. next() does not block: the caller keeps calling it with the current time,
 * and a pacing line stays current until its wait is over.
 */
#include "script.h"

#include <cstdlib>
#include <fstream>

#include "console.h"

namespace camd::recsim {

namespace {

bool parse_seconds(const std::string &text, double *out) {
  char *end = nullptr;
  // strtod has to use up the whole text, so "5s" fails. !(v >= 0) refuses NaN as well as negative
  // numbers.
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || !(v >= 0) || v > 86400) return false;
  *out = v;
  return true;
}

// Whether a pacing line is well formed (other lines are the console's).
bool pacing_ok(const std::vector<std::string> &w) {
  double s = 0;
  if (w.empty()) return true;
  if (w[0] == "sleep") return w.size() == 2 && parse_seconds(w[1], &s);
  if (w[0] == "wait") return (w.size() == 2 || (w.size() == 3 && parse_seconds(w[2], &s))) && w[1] == "login";
  return true;
}

}  // namespace

std::optional<std::string> Script::load(const std::string &path) {
  std::ifstream in(path);
  if (!in) return "cannot read " + path;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return set_lines(std::move(lines));
}

std::optional<std::string> Script::set_lines(std::vector<std::string> lines) {
  // The whole script is checked before a member changes, so a bad line leaves the former script in
  // place.
  for (size_t i = 0; i < lines.size(); ++i)
    if (!pacing_ok(split_words(lines[i]))) return "line " + std::to_string(i + 1) + ": " + lines[i];
  lines_ = std::move(lines);
  next_ = 0;
  waiting_ = false;
  return std::nullopt;
}

std::optional<std::string> Script::next(Clock::time_point now, bool logged_in) {
  while (next_ < lines_.size()) {
    const std::vector<std::string> w = split_words(lines_[next_]);
    const bool sleep = !w.empty() && w[0] == "sleep";
    const bool wait = !w.empty() && w[0] == "wait";
    if (!sleep && !wait) return lines_[next_++];
    double s = 60;
    if (sleep || w.size() == 3) parse_seconds(w.back(), &s);
    // The deadline is set only at the first call that meets the line: "sleep 5" met at 10 s ends
    // at 15 s, however often next() is called.
    if (!waiting_) {
      waiting_ = true;
      until_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    }
    const bool over = now >= until_;
    if (wait && !logged_in && over) timed_out_ = true;
    if ((wait && !logged_in && !over) || (sleep && !over)) return std::nullopt;
    waiting_ = false;
    ++next_;
  }
  return std::nullopt;
}

}  // namespace camd::recsim
