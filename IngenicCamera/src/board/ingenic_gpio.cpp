// Logical lines over sysfs GPIO.
#include "ingenic_gpio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "device_root.h"
#include "ingenic_gpio_map.h"
#include "utils_log.h"

namespace {

// Drives board lines by logical type through sysfs files. A table gives each type its GPIO number,
// direction, active level and initial value; callers speak in logical 0 and 1, and the active
// level decides whether that is inverted on the way to or from the pin. Init walks the table,
// exporting and configuring the lines, and this makes the files that set and get open later. Each
// access opens its file, uses it and closes it, so no descriptor is kept between calls.
constexpr const char *kExport = "/sys/class/gpio/export";

std::string gpio_file(int gpio, const char *leaf) {
  // The longest path, with an 11-character number and "active_low", takes 42 characters, so 64 is
  // enough; a longer leaf name must still fit.
  char path[64];
  std::snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/%s", gpio, leaf);
  return path;
}

// Writes text to an existing sysfs file. 1 written, 0 when it cannot be opened.
int sysfs_write(const std::string &camera_path, const char *text, size_t len) {
  // Without O_CREAT, a line that was not exported fails here instead of getting a new plain file.
  int fd = open(camd::root_path(camera_path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    std::printf("open %s error !\n", camera_path.c_str());
    return 0;
  }
  ssize_t n = write(fd, text, len);
  close(fd);
  return n == static_cast<ssize_t>(len) ? 1 : 0;
}

int gpio_export(int gpio) {
  char digits[16];
  int len = std::snprintf(digits, sizeof digits, "%d", gpio);
  int fd = open(camd::root_path(kExport).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    std::printf("open /sys/class/gpio/export error !\n");
    return 0;
  }
  ssize_t n = write(fd, digits, len);
  close(fd);
  return n == len ? 1 : 0;
}

int gpio_direction(int gpio, int dir) {
  // Any direction other than GPIO_DIR_OUT is set up as an input.
  if (dir != GPIO_DIR_OUT) return sysfs_write(gpio_file(gpio, "direction"), "in", 2);
  if (sysfs_write(gpio_file(gpio, "direction"), "out", 3) == 0) return 0;
  // Turns off the kernel's own inversion. physical_level already handles active-low rows, and a
  // second inversion would cancel it.
  return sysfs_write(gpio_file(gpio, "active_low"), "0", 1);
}

int gpio_write(int gpio, int level) {
  return sysfs_write(gpio_file(gpio, "value"), level != 0 ? "1" : "0", 1);
}

// The level of a line: 0 or 1 as the value file says, any other digit as read;
// -1 when the file cannot be opened or read.
int gpio_read(int gpio) {
  std::string path = gpio_file(gpio, "value");
  int fd = open(camd::root_path(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("open %s error !\n", path.c_str());
    return -1;
  }
  char c = 0;
  ssize_t n = read(fd, &c, 1);
  close(fd);
  if (n != 1) return -1;
  if (c < '0' || c > '9') return -1;
  return c - '0';
}

// Physical level of a logical value (0 or 1) on a row.
int physical_level(const gpio_map_row &row, int value) {
  // On an active-low row 1 becomes 0 and 0 becomes 1. The mapping is its own inverse, so
  // ingenic_gpio_get uses it to turn a level back into a logical value.
  return row.active == GPIO_ACTIVE_HIGH ? value : !value;
}

// The row of a line, or nullptr (logged when the END row is reached).
const gpio_map_row *find_row(int type) {
  for (int i = 0; i < gpio_map_count; i++) {
    const gpio_map_row &row = s_gpio_map[i];
    // Tested before the match, so asking for E_SDK_GPIO_END itself also finds no row.
    if (row.type == E_SDK_GPIO_END) {
      LOG_E("i:%d s_gpio_map[i].type:%d, type:%d", i, row.type, type);
      return nullptr;
    }
    if (row.type == type) return &row;
  }
  return nullptr;
}

}  // namespace

int ingenic_gpio_init() {
  for (int i = 0; i < gpio_map_count; i++) {
    const gpio_map_row &row = s_gpio_map[i];
    if (row.type == E_SDK_GPIO_END) break;
    int gpio = gpio_map_number(row);
    // The result is not used: a line that is already exported refuses a second export, yet its
    // files exist and the setup can go on.
    gpio_export(gpio);
    gpio_direction(gpio, row.dir);
    if (row.dir != GPIO_DIR_OUT) continue;
    // A line with such an initial value stays an output with no level written, and the walk
    // continues with the next row.
    if (row.init != 0 && row.init != 1) {
      LOG_E("unkown val:%d", row.init);
      continue;
    }
    gpio_write(gpio, physical_level(row, row.init));
  }
  return 0;
}

// Lines stay exported and keep their last levels.
int ingenic_gpio_uninit() { return 0; }

int ingenic_gpio_set(int type, int value) {
  const gpio_map_row *row = find_row(type);
  if (row == nullptr) return -1;
  if (row->dir != GPIO_DIR_OUT) {
    LOG_E("i:%d type:%d dir:%d", static_cast<int>(row - s_gpio_map), type, row->dir);
    return -1;
  }
  if (value != 0 && value != 1) {
    LOG_E("unkown val:%d", value);
    return -1;
  }
  // Passes on the writer's result: 1 when written, 0 when the file could not be opened or fully
  // written. The refusals above give -1.
  return gpio_write(gpio_map_number(*row), physical_level(*row, value));
}

int ingenic_gpio_get(int type) {
  const gpio_map_row *row = find_row(type);
  if (row == nullptr) return -1;
  if (row->dir != GPIO_DIR_IN) return -1;
  int level = gpio_read(gpio_map_number(*row));
  if (level < 0) return -1;
  // gpio_read lets any digit through, so 2 to 9 are refused here, before the inversion could turn
  // them into a plausible 0.
  if (level != 0 && level != 1) {
    LOG_E("unkown val:%d", level);
    return -1;
  }
  return physical_level(*row, level);
}
