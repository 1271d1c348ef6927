#include "sensor_modes.h"

#include <array>
#include <fstream>
#include <sstream>

#include "device_root.h"

namespace imp_host {
namespace {

// The sensors marked upside down sit turned on the board, so what they deliver
// is the scene rotated by half a circle (the camera's ISP flips it back).
constexpr std::array<SensorMode, 17> kModes{{
    {"jxq03p", 2304, 1296, 20, false},  {"jxq03", 2304, 1296, 20, false},   {"jxf23", 1920, 1080, 20, false},
    {"sc3335", 2304, 1296, 20, true},   {"sc2335", 1920, 1080, 20, false},  {"sc223a", 1920, 1080, 20, false},
    {"gc2053", 1920, 1080, 20, false},  {"gc4653", 2560, 1440, 20, false},  {"sc2336", 1920, 1080, 20, false},
    {"sc401ai", 2560, 1440, 20, true},  {"sc3336", 2304, 1296, 20, true},   {"sc3338", 2304, 1296, 20, true},
    {"sc4336", 2560, 1440, 20, true},   {"gc2083", 1920, 1080, 20, false},  {"mis2008", 1920, 1080, 20, false},
    {"mis4001", 2560, 1440, 20, false}, {"jxk06", 2560, 1440, 20, false},
}};

}  // namespace

std::optional<SensorMode> sensor_mode(const std::string &name) {
  for (const SensorMode &m : kModes)
    if (name == m.name) return m;
  return std::nullopt;
}

std::string sensor_info_text() {
  std::ifstream in(camd::root_path("/proc/jz/sinfo/info"));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<SensorMode> detected_sensor() {
  const std::string text = sensor_info_text();
  for (const SensorMode &m : kModes)
    if (text.find(m.name) != std::string::npos) return m;
  return std::nullopt;
}

}  // namespace imp_host
