// Bounds of a loaded camera.json: counts that index tables are kept inside
// their tables, and sizes and rates that something divides by stay positive.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "camera_handle.h"
#include "ingenic_motion.h"
#include "utils_log.h"

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxWidth = 3840;
constexpr int kMaxHeight = 2160;
constexpr float kMaxFramerate = 120.0f;
constexpr int kDefaultGrid = 14;

bool clamp(int32_t &v, int32_t lo, int32_t hi, const char *what) {
  if (v >= lo && v <= hi) return false;
  LOG_W("%s %d out of %d..%d", what, v, lo, hi);
  v = v < lo ? lo : hi;
  return true;
}

bool clamp_areas(det_area *areas, int32_t &count) {
  bool changed = clamp(count, 0, CAMERA_DET_AREAS, "area count");
  for (int i = 0; i < CAMERA_DET_AREAS; i++)
    changed |= clamp(areas[i].pcnt, 0, CAMERA_DET_AREA_POINTS, "area points");
  return changed;
}

bool terminate(char *text, size_t size) {
  if (std::memchr(text, 0, size) != nullptr) return false;
  text[size - 1] = 0;
  return true;
}

}  // namespace

bool camera_param_check(camera_param *p) {
  bool changed = false;
  venc_info &venc = p->venc_info;
  changed |= clamp(venc.channles, 0, CAMERA_STREAM_CHANNELS, "venc channles");
  changed |= clamp(p->osd_info.vchn, 0, CAMERA_STREAM_CHANNELS, "osd vchn");
  for (venc_chn_info &c : venc.infos) {
    changed |= clamp(c.width, kMinSide, kMaxWidth, "width");
    changed |= clamp(c.height, kMinSide, kMaxHeight, "height");
    changed |= clamp(c.gop, 1, 65535, "gop");
    changed |= clamp(c.bitrate, 1, 1 << 20, "bitrate");
    if (!(c.framerate >= 1.0f && c.framerate <= kMaxFramerate)) {
      LOG_W("framerate %f out of 1..%d", c.framerate, static_cast<int>(kMaxFramerate));
      c.framerate = std::isnan(c.framerate) || c.framerate < 1.0f ? 1.0f : kMaxFramerate;
      changed = true;
    }
  }
  const venc_chn_info &sub = venc.infos[1];
  for (int32_t *side : {&p->motion_info.width, &p->personDet_info.width}) {
    if (*side < 1) {
      *side = sub.width;
      changed = true;
    }
  }
  for (int32_t *side : {&p->motion_info.height, &p->personDet_info.height}) {
    if (*side < 1) {
      *side = sub.height;
      changed = true;
    }
  }
  motion_alarmmode &grid = p->motion_info.alarmmode;
  if (!camera_motion_grid_fits(grid.rect_x, grid.rect_y)) {
    LOG_W("motion grid %d x %d refused", grid.rect_x, grid.rect_y);
    grid.rect_x = kDefaultGrid;
    grid.rect_y = kDefaultGrid;
    camera_handle_motion_area_set(grid.rect_x, grid.rect_y, &p->motion_info);
    changed = true;
  }
  changed |= clamp(p->audio_detect_info.sensitivity, 1, 5, "sound sensitivity");
  changed |= clamp_areas(p->personDet_info.perms, p->personDet_info.permcnt);
  changed |= clamp_areas(p->petbodyDet_info.perms, p->petbodyDet_info.permcnt);
  changed |= clamp_areas(p->lineDet_info.lines, p->lineDet_info.linecnt);
  changed |= terminate(p->isp_info.sensor_name, sizeof p->isp_info.sensor_name);
  changed |= terminate(p->isp_info.bin_path, sizeof p->isp_info.bin_path);
  changed |= terminate(p->osd_info.font_library, sizeof p->osd_info.font_library);
  for (osd_customer &c : p->osd_info.customer) {
    for (customer_txt &line : c.customer_txt) changed |= terminate(line.txt, sizeof line.txt);
  }
  return changed;
}
