#pragma once
// The image sensors the camera knows, and their identification from the
// sensor-information file.
#include <cstdint>

struct camera_sensor_row {
  int32_t id;  // carried, not used
  char name[32];
  int32_t i2c_addr;
  int32_t width;
  int32_t height;
  int32_t cubs_type;
  int32_t fps;
  int32_t contrary;  // 1: mounted upside down
};

inline constexpr int CAMERA_SENSOR_ROWS = 17;
// Searched in this order; a name that contains another comes before it.
extern const camera_sensor_row camera_sensor_table[CAMERA_SENSOR_ROWS];

// The first row whose name occurs anywhere in text, or NULL.
const camera_sensor_row *camera_sensor_find(const char *text);
