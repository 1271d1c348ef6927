/*
 * Turns key=value text into an AirConfig that starts from the struct's defaults. Each pair goes to
 * a lambda that picks the field by key name and returns false for an unknown key or a rejected
 * value. Loading runs the same parse over the text of the air.conf file.
 */
#include "air_settings.h"

#include "host_conf.h"

namespace camd::air {

namespace {

// Parses into a temporary, so a rejected value such as 1.5 leaves the default in out; 0 and 1
// themselves pass.
bool parse_prob(std::string_view v, double &out) {
  double tmp = 0;
  if (!camd::host::parse_number(v, tmp) || tmp < 0.0 || tmp > 1.0) return false;
  out = tmp;
  return true;
}

}  // namespace

AirConfig parse_air_config(const std::string &text, int *errors) {
  AirConfig c;
  const int bad = camd::host::for_each_setting(text, [&c](std::string_view k, std::string_view v) {
    using camd::host::parse_number;
    if (k == "rate_bps") return parse_number(v, c.air.rate_bps);
    if (k == "delay_us") return parse_number(v, c.air.delay_us);
    if (k == "loss") return parse_prob(v, c.air.loss);
    if (k == "bit_error") return parse_prob(v, c.air.bit_error);
    if (k == "seed") return parse_number(v, c.air.seed);
    if (k == "port") return parse_number(v, c.port);
    if (k == "peer_port") return parse_number(v, c.peer_port);
    if (k == "slot_us") return parse_number(v, c.slot_us);
    if (k == "ack_timeout_us") return parse_number(v, c.ack_timeout_us);
    return false;
  });
  if (errors != nullptr) *errors = bad;
  return c;
}

AirConfig load_air_config() { return parse_air_config(camd::host::read_root_file(kAirConfFile)); }

}  // namespace camd::air
