// The internal parameter switch, setting side: each id stores its part of
// camera_param, applies it to the pipeline and saves camera.json as its rule
// says. Every index a record carries (channel, area, point count) is checked
// against its table first.
#include <cmath>
#include <cstring>

#include "camera_handle.h"
#include "camera_venc_bounds.h"
#include "ingenic_audio.h"
#include "ingenic_audio_detect.h"
#include "ingenic_isp.h"
#include "ingenic_motion.h"
#include "ingenic_osd.h"
#include "ingenic_venc.h"
#include "person_handle.h"
#include "utils_log.h"

namespace {

// A media wrapper's 1 / 0 as a bus result: 0 would read as success.
int wrapper_result(int rc) { return rc == 1 ? 1 : -1; }

int save() { return camera_param_save(camera_handle_param()); }

// Microphone volume, mute, gain and speaker volume: unchanged -> 0; else
// applied, stored, saved; the apply result.
int simple_set(int32_t &field, int value, int (*apply)(int)) {
  if (field == value) return 0;
  int rc = apply(value);
  field = value;
  save();
  return rc;
}

// The encoder is called even when the value is already stored; only the save is skipped then, so a
// repeated request applies the rate again without rewriting camera.json. Bitrate and GOP work the
// same way.
int set_framerate(const camera_venc_chn_value *v) {
  camera_param *p = camera_handle_param();
  if (!camera_handle_valid_chn(v->chn)) return -1;
  // The limit is the sensor's own rate when it is known: with source_frame 25 a request for 30 is
  // refused.
  if (!camera_framerate_ok(p->isp_info, v->value)) {
    LOG_E("framerate %d of channel %d refused: the sensor runs at %d", v->value, v->chn, p->isp_info.source_frame);
    return -1;
  }
  venc_chn_info &info = p->venc_info.infos[v->chn];
  int rc = ingenic_venc_SetFrmRate(v->chn, v->value);
  if (info.framerate != static_cast<float>(v->value)) {
    info.framerate = static_cast<float>(v->value);
    save();
  }
  return wrapper_result(rc);
}

// max_bitrate may be 0 and is only handed to the encoder; the stored settings keep bitrate alone.
int set_bitrate(const camera_venc_bitrate *v) {
  if (!camera_handle_valid_chn(v->chn) || !venc_bitrate_ok(v->bitrate) || v->max_bitrate < 0 ||
      v->max_bitrate > kVencMaxBitrate)
    return -1;
  venc_chn_info &info = camera_handle_param()->venc_info.infos[v->chn];
  int rc = ingenic_venc_SetBitRate(v->chn, v->bitrate, v->max_bitrate);
  if (info.bitrate != v->bitrate) {
    info.bitrate = v->bitrate;
    save();
  }
  return wrapper_result(rc);
}

int set_gop(const camera_venc_chn_value *v) {
  if (!camera_handle_valid_chn(v->chn) || !venc_gop_ok(v->value)) return -1;
  venc_chn_info &info = camera_handle_param()->venc_info.infos[v->chn];
  int rc = ingenic_venc_SetGop(v->chn, v->value);
  if (info.gop != v->value) {
    info.gop = v->value;
    save();
  }
  return wrapper_result(rc);
}

// Three results: 0 when the mode is already stored, 1 when the ISP took the new one, -1 when it
// was refused or failed.
int set_flicker(int mode) {
  if (!camera_flicker_ok(mode)) return -1;
  isp_info &isp = camera_handle_param()->isp_info;
  if (isp.flicker_mode == mode) return 0;
  isp.flicker_mode = mode;
  int rc = ingenic_isp_SetFlickerMode(mode);
  save();
  return wrapper_result(rc);
}

// Bus rate-control numbers to the stored mode; -1 for a number without one.
int stored_rcmode(int rcmode) {
  // Bus 3 is stored as 4 and bus 5 as 8; bus 4 has no stored mode and is refused. bus_rcmode on
  // the reading side has to stay the inverse.
  switch (rcmode) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 5: return 8;
    default: return -1;
  }
}

// Multiplies before dividing, in 64 bits, so the ratio is not lost to integer division: x 100
// going from width 640 to 1280 becomes 100 * 1280 / 640 = 200. Fractions are cut off. The old
// sizes must not be zero.
void rescale(int32_t &x, int32_t &y, int old_w, int old_h, int new_w, int new_h) {
  x = static_cast<int32_t>(static_cast<int64_t>(x) * new_w / old_w);
  y = static_cast<int32_t>(static_cast<int64_t>(y) * new_h / old_h);
}

// The person areas and the motion grid follow a new sub-stream size.
void follow_sub_stream(camera_param *p, int width, int height) {
  personDet_info &d = p->personDet_info;
  // The old size is the divisor in rescale; when it is not positive the points stay as they are
  // and only the new size is taken.
  if (d.width > 0 && d.height > 0) {
    // Runs over the whole table, not just the first permcnt areas, so unused entries stay in the
    // same scale as the used ones.
    for (det_area &area : d.perms) {
      for (det_point &pt : area.rect) rescale(pt.x, pt.y, d.width, d.height, width, height);
    }
    for (invasion_point &pt : d.invasion_area)
      rescale(pt.point_x, pt.point_y, d.width, d.height, width, height);
  }
  // Stored only after the points are converted, because the conversion above still needs the old
  // size.
  d.width = width;
  d.height = height;
  p->motion_info.width = width;
  p->motion_info.height = height;
  // Lays the same number of columns and rows over the new picture; the width and height have to be
  // in motion_info before this call.
  camera_handle_motion_area_set(p->motion_info.alarmmode.rect_x, p->motion_info.alarmmode.rect_y,
                                &p->motion_info);
}

int set_venc(const camera_venc_param *v) {
  // Without a built pipeline there is no channel to rebuild.
  if (!camera_handle_inited() || !camera_handle_valid_chn(v->chn)) return -1;
  const int mode = stored_rcmode(v->rcmode);
  if (mode < 0) {
    LOG_E("not support rcmode:%d", v->rcmode);
    return -1;
  }
  camera_param *p = camera_handle_param();
  // Settings the channel cannot run with (on this sensor) are refused before
  // the channel goes down and before anything is stored.
  if (!venc_type_ok(v->type) || !camera_framerate_ok(p->isp_info, v->framerate) || !venc_bitrate_ok(v->bitrate) ||
      !venc_gop_ok(v->gop) || !camera_venc_size_ok(p->isp_info, v->width, v->height)) {
    LOG_E("venc param refused: type %d %dx%d framerate %f bitrate %d gop %d", v->type, v->width,
          v->height, v->framerate, v->bitrate, v->gop);
    return -1;
  }
  // Held from the stop to the start, so nobody else who takes this lock meets the channel while it
  // is down or its settings half written.
  camera_handle_lock();
  const int n = v->chn;
  // The channel goes down while the old settings are still stored; they are replaced only after
  // that.
  camera_venc_stop(v);
  venc_chn_info &info = p->venc_info.infos[n];
  info.cvbr = mode;
  info.type = v->type;
  info.framerate = v->framerate;
  info.bitrate = v->bitrate;
  info.gop = v->gop;
  info.width = v->width;
  info.height = v->height;
  info.minqp = v->minqp;
  info.maxqp = v->maxqp;
  osd_info &osd = p->osd_info;
  osd.time[n].point_x = v->time_x;
  osd.time[n].point_y = v->time_y;
  osd.logo[n].point_x = v->logo_x;
  osd.logo[n].point_y = v->logo_y;
  for (int k = 0; k < CAMERA_CUSTOMER_LINES; k++) {
    customer_txt &line = osd.customer[n].customer_txt[k];
    line.point.x = v->text[k].x;
    line.point.y = v->text[k].y;
    line.font = v->text[k].font;
  }
  // Has to come after the new width is stored, since it picks the time and logo sizes by it. The
  // result is ignored because -1 only means nothing changed.
  camera_handle_osd_param_adapt();
  // Channel 1 is the sub stream, whose size the person areas and the motion grid are kept in. Done
  // before the save so that one write holds both the stream and the detector settings.
  if (n == 1) follow_sub_stream(p, v->width, v->height);
  save();
  camera_venc_start(v);
  camera_handle_unlock();
  return 0;
}

int set_osd(const camera_osd_param *v) {
  osd_info &osd = camera_handle_param()->osd_info;
  osd.osd_mode = v->osd_mode;
  osd.logo_type = v->logo_type;
  osd.time[0].enable = v->time[0].enable;
  osd.time[1].enable = v->time[1].enable;
  // A change of either switch refreshes both channels, and both flags are stored before the first
  // refresh.
  if (osd.logo[0].enable != v->logo[0].enable || osd.logo[1].enable != v->logo[1].enable) {
    osd.logo[0].enable = v->logo[0].enable;
    osd.logo[1].enable = v->logo[1].enable;
    ingenic_osd_logo_set(0);
    ingenic_osd_logo_set(1);
  }
  save();
  return 0;
}

// Starts or stops a detector when whether it should run has changed; restarts
// it when it runs before and after and restart is asked for.
void follow(bool before, bool after, bool restart, int (*start)(), int (*stop)()) {
  // When the detector is wanted neither before nor after, nothing is called. The results of start
  // and stop are dropped, so callers report success for the stored setting, not for the detector.
  if (before && after) {
    if (restart) {
      stop();
      start();
    }
  } else if (after) {
    start();
  } else if (before) {
    stop();
  }
}

// Works on a copy of the stored settings and replaces them in one assignment once the copy passes
// all checks, so a refusal leaves both the stored values and the running detector untouched.
int set_motion(const camera_motion_param *v) {
  camera_param *p = camera_handle_param();
  motion_info &m = p->motion_info;
  if (!camera_motion_grid_fits(v->rect_x, v->rect_y)) {
    LOG_E("Param error. mode.rect_x:%d, mode.rect_y:%d", v->rect_x, v->rect_y);
    return -1;
  }
  // Settings the detection kit would refuse to start with are refused here,
  // before anything is stored: detection keeps running as it was.
  motion_info next = m;
  // Fields the record does not carry, such as the picture size and tracker_enable, keep their
  // stored values through the copy.
  next.alarmmode.rect_x = v->rect_x;
  next.alarmmode.rect_y = v->rect_y;
  next.enable = v->enable;
  next.sensitivity = v->sensitivity;
  next.sustain = v->sustain;
  std::memcpy(next.rect, v->rect, sizeof next.rect);
  if (!camera_motion_settings_ok(next, "motion param refused")) return -1;
  // Taken before the assignment, because camera_motion_wanted reads the stored settings that it
  // replaces.
  const bool before = camera_motion_wanted(p);
  m = next;
  // With restart set, a running detector is stopped and started on each accepted request, even
  // when no value differs.
  follow(before, camera_motion_wanted(p), true, ingenic_motion_start, ingenic_motion_stop);
  save();
  return 0;
}

// The accepted range 1..5 is the one camera_param_check clamps a loaded file to, so the two have
// to change together.
int set_audio_detect(const camera_audio_detect_param *v) {
  if (v->sensitivity < 1 || v->sensitivity > 5) return -1;
  audio_detect_info &d = camera_handle_param()->audio_detect_info;
  std::memcpy(d.voice_dB, v->voice_dB, sizeof d.voice_dB);
  // Set ahead of a possible start below; a change of sensitivity alone does not restart the
  // detector.
  Ingenic_Audio_Sensitivity_Set(v->sensitivity);
  if (d.enable != v->enable) {
    d.enable = v->enable;
    if (v->enable == 0) ingenic_audio_detect_stop();
    if (v->enable == 1) ingenic_audio_detect_start();
  }
  d.sensitivity = v->sensitivity;
  d.sustain = v->sustain;
  save();
  return 0;
}

// Brings a count into 0..hi instead of refusing it: with hi 4, -2 becomes 0 and 9 becomes 4.
int clamp_count(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// Stores the record field by field, then compares whether the detector was wanted before and is
// wanted now. Out-of-range counts are clamped, not refused, since they bound the copies into the
// tables.
int set_person(const camera_person_param *v) {
  camera_param *p = camera_handle_param();
  personDet_info &d = p->personDet_info;
  // Read before the first field is overwritten; afterwards the old state could no longer be told.
  const bool before = camera_person_wanted(p);
  d.enable = v->enable;
  d.sense = v->sense;
  d.permcnt = clamp_count(v->permcnt, CAMERA_DET_AREAS);
  d.sustain = v->sustain;
  d.invasion_enable = v->invasion_enable;
  d.show_main = v->show_main;
  d.show_sub = v->show_sub;
  d.show_color = v->show_color;
  d.enable_perm = 1;
  // Copies only the counted areas and points; entries past the counts keep their old contents and
  // are ignored by count.
  for (int i = 0; i < d.permcnt; i++) {
    const int pcnt = clamp_count(v->perms[i].pcnt, CAMERA_DET_AREA_POINTS);
    d.perms[i].pcnt = pcnt;
    for (int k = 0; k < pcnt; k++) d.perms[i].rect[k] = v->perms[i].rect[k];
  }
  std::memcpy(d.invasion_area, v->invasion_area, sizeof d.invasion_area);
  const bool after = camera_person_wanted(p);
  // A running detector gets the new settings without a restart, even when it is stopped right
  // after; one that was not wanted is only started, with the settings already stored.
  if (before) {
    person_handle_set_param();
    if (!after) person_handle_stop();
  } else if (after) {
    person_handle_start();
  }
  save();
  return 0;
}

// flag refers to a field inside camera_param that wanted() may depend on, so the state before is
// read ahead of the write. A detector wanted both before and after keeps running, as no restart is
// asked for.
int set_tracker(int32_t &flag, int enable, bool (*wanted)(const camera_param *), int (*start)(),
                int (*stop)()) {
  camera_param *p = camera_handle_param();
  const bool before = wanted(p);
  if (flag != enable) {
    flag = enable;
    save();
  }
  follow(before, wanted(p), false, start, stop);
  return 0;
}

// Null for a missing or too short record, so each case below turns a bad size into -1. A longer
// record is accepted and its tail ignored.
template <typename T>
const T *as(const void *record, size_t size) {
  return record != nullptr && size >= sizeof(T) ? static_cast<const T *>(record) : nullptr;
}

}  // namespace

// Success is not one value: encoder settings return 1, unchanged volumes and flicker mode 0,
// changed volumes the result of the apply call, and the stream, OSD and detector records 0.
// Refusals return -1.
int camera_handle_param_set(int id, const void *record, size_t size) {
  camera_param *p = camera_handle_param();
  // Used only by the ids whose record is a single int; the others convert the record to their own
  // type.
  const int *value = as<int>(record, size);
  switch (id) {
    case CAMERA_PARAM_VENC_FRAMERATE:
      if (auto *v = as<camera_venc_chn_value>(record, size)) return set_framerate(v);
      return -1;
    case CAMERA_PARAM_VENC_BITRATE:
      if (auto *v = as<camera_venc_bitrate>(record, size)) return set_bitrate(v);
      return -1;
    case CAMERA_PARAM_VENC_GOP:
      if (auto *v = as<camera_venc_chn_value>(record, size)) return set_gop(v);
      return -1;
    case CAMERA_PARAM_ISP_FLICKER:
      return value != nullptr ? set_flicker(*value) : -1;
    case CAMERA_PARAM_VENC:
      if (auto *v = as<camera_venc_param>(record, size)) return set_venc(v);
      return -1;
    case CAMERA_PARAM_AENC_VOLUME:
      if (value == nullptr || *value < 0 || *value > 100) return -1;
      return simple_set(p->aenc_info.volume, *value, ingenic_ai_vol_set);
    case CAMERA_PARAM_AENC_MUTE:
      if (value == nullptr || (*value != 0 && *value != 1)) return -1;
      return simple_set(p->aenc_info.mic_mute, *value, ingenic_ai_mute_set);
    case CAMERA_PARAM_AENC_GAIN:
      if (value == nullptr || *value < 0) return -1;
      return simple_set(p->aenc_info.max_gain, *value, ingenic_ai_gain_set);
    case CAMERA_PARAM_ADEC_VOLUME:
      if (value == nullptr || *value < 0 || *value > 100) return -1;
      return simple_set(p->adec_info.volume, *value, ingenic_ao_vol_set);
    case CAMERA_PARAM_OSD:
      if (auto *v = as<camera_osd_param>(record, size)) return set_osd(v);
      return -1;
    case CAMERA_PARAM_MOTION:
      if (auto *v = as<camera_motion_param>(record, size)) return set_motion(v);
      return -1;
    case CAMERA_PARAM_AUDIO_DETECT:
      if (auto *v = as<camera_audio_detect_param>(record, size)) return set_audio_detect(v);
      return -1;
    case CAMERA_PARAM_PERSON:
      if (auto *v = as<camera_person_param>(record, size)) return set_person(v);
      return -1;
    case CAMERA_PARAM_MOTION_TRACKER:
      if (value == nullptr) return -1;
      // The flag goes in by reference so that set_tracker can compare, store and save it in place.
      return set_tracker(p->motion_info.tracker_enable, *value, camera_motion_wanted, ingenic_motion_start,
                         ingenic_motion_stop);
    case CAMERA_PARAM_PERSON_TRACKER:
      if (value == nullptr) return -1;
      return set_tracker(p->personDet_info.tracker_enable, *value, camera_person_wanted,
                         person_handle_start, person_handle_stop);
    default:
      return -1;
  }
}
