// Bounds of a loaded camera.json: counts that index tables are kept inside
// their tables, sizes and rates that something divides by stay positive, and
// the sensor, stream, snapshot, audio and motion settings are ones the
// pipeline can run with (a value that would make a channel, the microphone,
// the speaker or the detection kit fail takes its default, so one bad file
// cannot switch a function off at every start).
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "camera_handle.h"
#include "camera_sensor.h"
#include "camera_venc_bounds.h"
#include "ingenic_audio.h"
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
  if (!camera_framerate_ok(isp, c.framerate)) {
    // No faster than the sensor (whose rate is in range by now).
    const int top = isp.source_frame >= 1 ? isp.source_frame : kVencMaxFramerate;
    LOG_W("stream %d framerate %f out of 1..%d", n, c.framerate, top);
    c.framerate = std::isnan(c.framerate) || c.framerate < 1.0f ? 1.0f : static_cast<float>(top);
    changed = true;
  }
  return changed;
}

// The JPEG channel takes a size a stream could have on this sensor.
bool check_snap(snap_info &snap, const isp_info &isp) {
  if (camera_venc_size_ok(isp, snap.width, snap.height)) return false;
  snap_info def{};
  camera_param_snap_default(&def);
  int32_t w = def.width, h = def.height;
  if (!camera_venc_size_ok(isp, w, h)) {
    w = isp.width & ~1;
    h = isp.height & ~1;
  }
  LOG_W("snapshot size %dx%d refused, %dx%d taken", snap.width, snap.height, w, h);
  snap.width = w;
  snap.height = h;
  return true;
}

// A codec the capture task encodes into and rates the audio devices run at;
// the default for anything else (a supported one even when the capability
// set's is not).
bool check_audio(aenc_info &aenc, adec_info &adec) {
  constexpr int32_t kFallbackRate = 8000;
  aenc_info aenc_def{};
  camera_param_aenc_default(&aenc_def);
  adec_info adec_def{};
  camera_param_adec_default(&adec_def);
  bool changed = false;
  if (!ingenic_aenc_type_ok(aenc.type))
    changed |= reset(aenc.type, ingenic_aenc_type_ok(aenc_def.type) ? aenc_def.type : INGENIC_AUDIO_G711A, "aenc type");
  if (!ingenic_audio_rate_ok(aenc.samplerate))
    changed |= reset(aenc.samplerate, ingenic_audio_rate_ok(aenc_def.samplerate) ? aenc_def.samplerate : kFallbackRate,
                     "aenc samplerate");
  if (!ingenic_audio_rate_ok(adec.samplerate))
    changed |= reset(adec.samplerate, ingenic_audio_rate_ok(adec_def.samplerate) ? adec_def.samplerate : kFallbackRate,
                     "adec samplerate");
  return changed;
}

// Settings the detection kit takes: a sensitivity with a min_pos entry, a
// picture with a pixel for each column and row of the grid, and cells with
// width and height (the grid is laid again over the picture; the cells keep
// their enable flags). The grid itself fits the table by now.
bool check_motion(motion_info &m, const venc_chn_info &sub) {
  bool changed = false;
  if (!camera_motion_sensitivity_ok(m.sensitivity)) {
    motion_info def{};
    camera_param_motion_default(&def);
    changed |= reset(m.sensitivity, def.sensitivity, "motion sensitivity");
  }
  motion_alarmmode &grid = m.alarmmode;
  if (m.width < grid.rect_x || m.height < grid.rect_y) {
    LOG_W("motion picture %dx%d refused for a %d x %d grid, %dx%d taken", m.width, m.height, grid.rect_x,
          grid.rect_y, sub.width, sub.height);
    m.width = sub.width;
    m.height = sub.height;
    if (m.width < grid.rect_x || m.height < grid.rect_y) grid.rect_x = grid.rect_y = kDefaultGrid;
    camera_handle_motion_area_set(grid.rect_x, grid.rect_y, &m);
    return true;
  }
  if (const int i = camera_motion_empty_cell(m); i >= 0) {
    LOG_W("motion cell %d of %d x %d refused: the %d x %d grid is laid again", i, m.rect[i].w, m.rect[i].h,
          grid.rect_x, grid.rect_y);
    camera_handle_motion_area_set(grid.rect_x, grid.rect_y, &m);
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
  changed |= check_motion(p->motion_info, sub);
  changed |= check_snap(p->snap_info, p->isp_info);
  changed |= check_audio(p->aenc_info, p->adec_info);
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
