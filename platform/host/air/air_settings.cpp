#include "air_settings.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#include "device_root.h"

namespace camd::air {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool parse_num(std::string_view v, T &out) {
  T tmp{};
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), tmp);
  if (ec != std::errc() || p != v.data() + v.size()) return false;
  out = tmp;
  return true;
}

bool parse_prob(std::string_view v, double &out) {
  double tmp = 0;
  if (!parse_num(v, tmp) || tmp < 0.0 || tmp > 1.0) return false;
  out = tmp;
  return true;
}

}  // namespace

AirConfig parse_air_config(const std::string &text, int *errors) {
  AirConfig c;
  int bad = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    if (l.empty() || l.front() == '#') continue;
    size_t eq = l.find('=');
    if (eq == std::string_view::npos) {
      ++bad;
      continue;
    }
    std::string_view k = trim(l.substr(0, eq));
    std::string_view v = trim(l.substr(eq + 1));
    bool ok = false;
    if (k == "rate_bps") ok = parse_num(v, c.air.rate_bps);
    else if (k == "delay_us") ok = parse_num(v, c.air.delay_us);
    else if (k == "loss") ok = parse_prob(v, c.air.loss);
    else if (k == "bit_error") ok = parse_prob(v, c.air.bit_error);
    else if (k == "seed") ok = parse_num(v, c.air.seed);
    else if (k == "port") ok = parse_num(v, c.port);
    else if (k == "peer_port") ok = parse_num(v, c.peer_port);
    else if (k == "slot_us") ok = parse_num(v, c.slot_us);
    else if (k == "ack_timeout_us") ok = parse_num(v, c.ack_timeout_us);
    if (!ok) ++bad;
  }
  if (errors != nullptr) *errors = bad;
  return c;
}

AirConfig load_air_config() {
  std::ifstream f(camd::root_path(kAirConfFile));
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return parse_air_config(s.str());
}

}  // namespace camd::air
