/*
 * Splits settings text into trimmed key and value pairs for a callback, and loads whole files from
 * under the device root.
 */
#include "host_conf.h"

#include <fstream>
#include <sstream>

#include "device_root.h"

namespace camd::host {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

int for_each_setting(std::string_view text, const std::function<bool(std::string_view, std::string_view)> &fn) {
  int bad = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    // A last line without a newline gives npos: substr then takes all that is left, and emptying
    // text here ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    // The first '=' splits the line: "a = b=c" gives "a" and "b=c".
    if (eq == std::string_view::npos || !fn(trim(line.substr(0, eq)), trim(line.substr(eq + 1)))) ++bad;
  }
  return bad;
}

std::string read_root_file(const char *camera_path) {
  std::ifstream f(camd::root_path(camera_path));
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace camd::host
