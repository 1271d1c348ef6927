// Sensor table and sensor identification.
#include "camera_sensor.h"

#include <cstdio>
#include <cstring>

#include "camera_param.h"
#include "exec_cmd.h"
#include "utils_log.h"

// A text holding jxq03p contains both jxq03p and jxq03, so the row with id 13 has to stand first
// or the shorter name would win. The ids therefore do not follow the row positions and cannot
// serve as an index.
const camera_sensor_row camera_sensor_table[CAMERA_SENSOR_ROWS] = {
    {13, "jxq03p", 0x40, 2304, 1296, 1, 20, 0},  {0, "jxq03", 0x40, 2304, 1296, 1, 20, 0},
    {1, "jxf23", 0x40, 1920, 1080, 1, 20, 0},    {2, "sc3335", 0x30, 2304, 1296, 1, 20, 1},
    {3, "sc2335", 0x30, 1920, 1080, 1, 20, 0},   {4, "sc223a", 0x30, 1920, 1080, 1, 20, 0},
    {5, "gc2053", 0x37, 1920, 1080, 1, 20, 0},   {6, "gc4653", 0x29, 2560, 1440, 1, 20, 0},
    {7, "sc2336", 0x30, 1920, 1080, 1, 20, 0},   {8, "sc401ai", 0x30, 2560, 1440, 1, 20, 1},
    {9, "sc3336", 0x30, 2304, 1296, 1, 20, 1},   {10, "sc3338", 0x30, 2304, 1296, 1, 20, 1},
    {11, "sc4336", 0x30, 2560, 1440, 1, 20, 1},  {12, "gc2083", 0x37, 1920, 1080, 1, 20, 0},
    {14, "mis2008", 0x30, 1920, 1080, 1, 20, 0}, {15, "mis4001", 0x30, 2560, 1440, 1, 20, 0},
    {16, "jxk06", 0x40, 2560, 1440, 1, 20, 0},
};

const camera_sensor_row *camera_sensor_find(const char *text) {
  if (text == nullptr) return nullptr;
  for (const auto &row : camera_sensor_table) {
    if (std::strstr(text, row.name) != nullptr) return &row;
  }
  return nullptr;
}

int camera_param_isp_default(isp_info *isp) {
  // The first 32 bytes of the sensor-information text are enough for a name.
  char text[32] = {};
  // The result is not looked at: if text stays empty, no row name occurs in it and the function
  // ends with -1.
  exec_cmd_ret("cat /proc/jz/sinfo/info", text, sizeof text);
  const camera_sensor_row *row = camera_sensor_find(text);
  if (row == nullptr) {
    LOG_E("do not find %s sensor , return !", text);
    // Nothing in isp has been written yet, so a failed identification leaves the caller's record
    // as it was.
    return -1;
  }
  LOG_W("find sensor %s addr 0x%x", row->name, row->i2c_addr);
  std::snprintf(isp->sensor_name, sizeof isp->sensor_name, "%s", row->name);
  isp->sersor_cubs_type = row->cubs_type;
  isp->sersor_i2c_addr = row->i2c_addr;
  isp->width = row->width;
  isp->height = row->height;
  isp->source_frame = row->fps;
  isp->sensor_contrary = row->contrary;
  isp->flicker_mode = 0;
  // The table name also selects the tuning file: sc3336 gives /mnt/upgrade/sensor/sc3336-t31.bin.
  // A new row needs a file of that name.
  std::snprintf(isp->bin_path, sizeof isp->bin_path, "/mnt/upgrade/sensor/%s-t31.bin", row->name);
  return 0;
}
