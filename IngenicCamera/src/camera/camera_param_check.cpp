// Bounds of a loaded camera.json: counts that index tables are kept inside
// their tables, sizes and rates that something divides by stay positive, and
// the sensor and stream settings are ones the pipeline can run with (a value
// that would make a channel fail takes its default, so one bad file cannot
// silence the video at every start).
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "camera_handle.h"
#include "camera_sensor.h"
#include "camera_venc_bounds.h"
#include "ingenic_motion.h"
#include "utils_log.h"

namespace {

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

// A value that cannot run takes its default.
bool reset(int32_t &v, int32_t value, const char *what) {
  LOG_W("%s %d refused, %d taken", what, v, value);
  v = value;
  return true;
}

// The sensor as the table knows it: a size beyond the fitted sensor's, a
// frame rate that cannot be set, an anti-flicker mode the ISP does not have.
bool check_isp(isp_info &isp) {
  bool changed = false;
  const camera_sensor_row *row = camera_sensor_find(isp.sensor_name);
  if (row != nullptr && std::strcmp(row->name, isp.sensor_name) != 0) row = nullptr;
  if (row != nullptr && (isp.width < 1 || isp.height < 1 || isp.width > row->width || isp.height > row->height)) {
    changed |= reset(isp.width, row->width, "sensor width");
    changed |= reset(isp.height, row->height, "sensor height");
  }
  if (!venc_framerate_ok(isp.source_frame)) {
    if (row != nullptr) {
      changed |= reset(isp.source_frame, row->fps, "sensor frame rate");
    } else {
      changed |= clamp(isp.source_frame, 1, kVencMaxFramerate, "sensor frame rate");
    }
  }
  if (!camera_flicker_ok(isp.flicker_mode)) changed |= reset(isp.flicker_mode, 0, "flicker_mode");
  return changed;
}

// One stream channel against its defaults and the sensor.
bool check_stream(venc_chn_info &c, const venc_chn_info &def, const isp_info &isp, int n) {
  bool changed = false;
  if (!venc_type_ok(c.type)) changed |= reset(c.type, venc_type_ok(def.type) ? def.type : kVencPayloadH265, "type");
  if (!camera_rcmode_ok(c.cvbr)) changed |= reset(c.cvbr, def.cvbr, "cvbr");
  if (!camera_venc_size_ok(isp, c.width, c.height)) {
    // The channel's default size, or the sensor's own when even that is larger.
    int32_t w = def.width, h = def.height;
    if (!camera_venc_size_ok(isp, w, h)) {
      w = isp.width & ~1;
      h = isp.height & ~1;
    }
    LOG_W("stream %d size %dx%d refused", n, c.width, c.height);
    changed |= reset(c.width, w, "width");
    changed |= reset(c.height, h, "height");
  }
  changed |= clamp(c.gop, 1, kVencMaxGop, "gop");
  changed |= clamp(c.bitrate, 1, kVencMaxBitrate, "bitrate");
  if (!venc_framerate_ok(c.framerate)) {
    LOG_W("framerate %f out of 1..%d", c.framerate, kVencMaxFramerate);
    c.framerate = std::isnan(c.framerate) || c.framerate < 1.0f ? 1.0f : static_cast<float>(kVencMaxFramerate);
    changed = true;
  }
  return changed;
}

}  // namespace

bool camera_param_check(camera_param *p) {
  bool changed = false;
  changed |= terminate(p->isp_info.sensor_name, sizeof p->isp_info.sensor_name);
  changed |= terminate(p->isp_info.bin_path, sizeof p->isp_info.bin_path);
  changed |= check_isp(p->isp_info);

  venc_info &venc = p->venc_info;
  changed |= clamp(venc.channles, 0, CAMERA_STREAM_CHANNELS, "venc channles");
  changed |= clamp(p->osd_info.vchn, 0, CAMERA_STREAM_CHANNELS, "osd vchn");
  venc_info defaults{};
  camera_param_venc_default(&defaults, &p->isp_info);
  for (int n = 0; n < CAMERA_STREAM_CHANNELS; ++n)
    changed |= check_stream(venc.infos[n], defaults.infos[n], p->isp_info, n);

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
  changed |= terminate(p->osd_info.font_library, sizeof p->osd_info.font_library);
  for (osd_customer &c : p->osd_info.customer) {
    for (customer_txt &line : c.customer_txt) changed |= terminate(line.txt, sizeof line.txt);
  }
  return changed;
}
