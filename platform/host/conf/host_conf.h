#pragma once
// Settings files of the host stand-ins: "key = value" lines in a file of the
// device root, '#' starting a comment line, blanks around key and value
// dropped. Each stand-in knows its own keys.
#include <charconv>
#include <functional>
#include <string>
#include <string_view>

namespace camd::host {

// Calls fn(key, value) for every setting line of text, in order. Returns the
// number of bad lines: lines without '=' and lines for which fn returned false.
int for_each_setting(std::string_view text, const std::function<bool(std::string_view, std::string_view)> &fn);

// The content of a file given by its camera path (mapped into the device
// root); "" when it is missing or unreadable.
std::string read_root_file(const char *camera_path);

// A whole decimal number (integer or floating point by T); false, with out
// unchanged, for anything else.
template <typename T>
bool parse_number(std::string_view text, T &out) {
  T value{};
  const char *end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end) return false;
  out = value;
  return true;
}

}  // namespace camd::host
