// The motion detection grid.
#include "ingenic_motion.h"
#include "utils_log.h"

// Judges and lays out the detection grid. The grid test comes before any cell is touched, because
// it keeps the index row * columns + column inside the cell table. The settings check builds on it
// and adds picture size, sensitivity and cell sizes.
bool camera_motion_grid_fits(int rect_x, int rect_y) {
  // Each side is bounded first, so the product cannot overflow.
  return rect_x >= 1 && rect_y >= 1 && rect_x <= CAMERA_MOTION_RECTS && rect_y <= CAMERA_MOTION_RECTS &&
         rect_x * rect_y <= CAMERA_MOTION_RECTS;
}

bool camera_motion_sensitivity_ok(int sensitivity) { return sensitivity >= 1 && sensitivity <= 5; }

// A grid that does not fit also yields -1, so a caller has to test the grid itself first, as
// camera_motion_settings_ok does.
int camera_motion_empty_cell(const motion_info &motion) {
  const int rx = motion.alarmmode.rect_x, ry = motion.alarmmode.rect_y;
  if (!camera_motion_grid_fits(rx, ry)) return -1;
  for (int i = 0; i < rx * ry; ++i) {
    if (motion.rect[i].w <= 0 || motion.rect[i].h <= 0) return i;
  }
  return -1;
}

bool camera_motion_settings_ok(const motion_info &m, const char *what) {
  const int rx = m.alarmmode.rect_x, ry = m.alarmmode.rect_y;
  if (!camera_motion_grid_fits(rx, ry) || m.width < rx || m.height < ry ||
      !camera_motion_sensitivity_ok(m.sensitivity)) {
    LOG_E("%s: grid %d x %d over %d x %d, sensitivity %d", what, rx, ry, m.width, m.height, m.sensitivity);
    return false;
  }
  if (const int i = camera_motion_empty_cell(m); i >= 0) {
    LOG_E("%s: cell %d is %d x %d", what, i, m.rect[i].w, m.rect[i].h);
    return false;
  }
  return true;
}

int camera_handle_motion_area_set(int rect_x, int rect_y, motion_info *motion) {
  if (motion == nullptr || !camera_motion_grid_fits(rect_x, rect_y)) {
    LOG_E("Param error. mode.rect_x:%d, mode.rect_y:%d", rect_x, rect_y);
    return -1;
  }
  for (int r = 0; r < rect_y; r++) {
    for (int c = 0; c < rect_x; c++) {
      // Offsets are rounded down one by one, the size once for the whole grid: 640 pixels in 3
      // columns give x 0, 213 and 426, each 213 wide, so the last cell ends at 639.
      motion_rect &cell = motion->rect[r * rect_x + c];
      // In 64 bits: the cell's offset stays inside the (32-bit) size.
      cell.x = static_cast<int32_t>(int64_t{c} * motion->width / rect_x);
      cell.y = static_cast<int32_t>(int64_t{r} * motion->height / rect_y);
      cell.w = motion->width / rect_x;
      cell.h = motion->height / rect_y;
    }
  }
  return 0;
}
