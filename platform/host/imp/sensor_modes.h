#pragma once
// The synthetic sensors: the models the stand-in can play and their native
// mode, how each is mounted on the board, and the sensor the device root
// says is fitted.
#include <optional>
#include <string>

namespace imp_host {

struct SensorMode {
  const char *name;
  int width;
  int height;
  int fps;           // native frame rate
  bool upside_down;  // mounted on the board turned by half a circle
};

// Highest frame rate any of the synthetic sensors can be set to.
inline constexpr int kMaxSensorFps = 30;

// The mode of a sensor model by its exact name.
std::optional<SensorMode> sensor_mode(const std::string &name);

// The text of the device root's "/proc/jz/sinfo/info" ("" when missing).
std::string sensor_info_text();

// The fitted sensor: the first model (in table order, so "jxq03p" before
// "jxq03") whose name occurs in the sensor information text.
std::optional<SensorMode> detected_sensor();

}  // namespace imp_host
