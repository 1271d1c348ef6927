// Built-in defaults of camera_param. Values that depend on the product come
// from the capability parts kept by camera_param_defaults_source().
#include <cstdio>
#include <cstring>

#include "camera_param.h"
#include "camera_param_internal.h"

namespace {

// Width and height of the sub stream: the frame the detections work on.
int sub_w() { return camera_param_defaults_source().venc_capset[1].width; }
int sub_h() { return camera_param_defaults_source().venc_capset[1].height; }
// Rate of the main stream; it also becomes sensorframe of both streams.
int main_fps() { return camera_param_defaults_source().venc_capset[0].framerate; }

// perms[0] is the whole sub-stream frame; the other areas stay zero.
void whole_frame(det_area *area, int w, int h) {
  // Corners run clockwise from the top left and are inclusive: a 640 x 360 frame ends at (639,
  // 359).
  area->pcnt = 4;
  area->rect[0] = {0, 0};
  area->rect[1] = {w - 1, 0};
  area->rect[2] = {w - 1, h - 1};
  area->rect[3] = {0, h - 1};
}

// Gives the time and logo items the same colours and alpha values; callers choose only the switch,
// layer, size, position, font and spacing.
osd_item osd_default_item(int enable, int layer, int width, int height, int x, int y, int font,
                          int space) {
  osd_item it{};
  it.enable = enable;
  it.layer = layer;
  it.width = width;
  it.height = height;
  it.point_x = x;
  it.point_y = y;
  it.alpha_fg = 255;
  it.alpha_bg = 0;
  it.color_bg = 992;
  it.color_fg = 0xFFFF;
  it.color_bd = 0x8000;
  it.color_dg = 0x81FF;
  it.font = font;
  it.space = space;
  return it;
}

}  // namespace

// Reads sensor_contrary and width from isp, so the sensor record must be filled before this call.
int camera_param_venc_default(venc_info *venc, const isp_info *isp) {
  const camera_default_capset &caps = camera_param_defaults_source();
  *venc = {};
  venc->channles = 2;
  venc->osd_rmem = caps.osd_capset.osd_rmem;
  venc->framerate = main_fps();
  venc->ntsc_pal = 0;
  for (int i = 0; i < 2; ++i) {
    venc_chn_info &c = venc->infos[i];
    const venc_capset &vc = caps.venc_capset[i];
    c.enable = 1;
    c.channle = i;
    c.type = vc.venc_type;
    // Both streams get the main rate here, while framerate below takes each stream's own.
    c.sensorframe = main_fps();
    // Mirror and flip together turn the picture by 180 degrees, which sets an upside-down sensor
    // upright.
    c.mirror = isp->sensor_contrary;
    c.flip = isp->sensor_contrary;
    c.framerate = static_cast<float>(vc.framerate);
    c.bitrate = vc.bitrate;
    c.profile = 1;
    c.gop = vc.gop;
    c.width = vc.width;
    c.height = vc.height;
    c.cvbr = 8;
    c.minqp = vc.minqp;
    c.maxqp = vc.maxqp;
  }
  // Depends on the sensor width, not the stream width: 2304 still gives 1, 2560 gives 2. The sub
  // stream gets 2 in either case.
  venc->infos[0].nrvbs = isp->width <= 2304 ? 1 : 2;
  venc->infos[1].nrvbs = 2;
  return 0;
}

// Members not assigned after the reset stay zero, mic_mute among them.
int camera_param_aenc_default(aenc_info *aenc) {
  const aenc_capset &ac = camera_param_defaults_source().aenc_capset;
  *aenc = {};
  aenc->enable = 1;
  aenc->channle = 0;
  aenc->type = ac.aenc_type;
  aenc->bitrate = 640;
  aenc->samplerate = ac.sample_rate;
  aenc->volume = 80;
  aenc->max_gain = 4;
  aenc->aec = ac.aec;
  aenc->agc = ac.agc;
  aenc->anr = ac.anr;
  return 0;
}

int camera_param_adec_default(adec_info *adec) {
  const adec_capset &dc = camera_param_defaults_source().adec_capset;
  *adec = {};
  adec->enable = 1;
  adec->type = dc.adec_type;
  adec->bitrate = 640;
  adec->samplerate = dc.sample_rate;
  adec->volume = 60;
  return 0;
}

// channels only ends up in vchn. The reset leaves the custom text lines disabled and empty.
int camera_param_osd_default(osd_info *osd, int channels) {
  const osd_capset &oc = camera_param_defaults_source().osd_capset;
  *osd = {};
  osd->enable = 1;
  osd->vchn = channels;
  osd->osd_mode = oc.osd_mode;
  osd->logo_type = oc.logo_type;
  std::snprintf(osd->font_library, sizeof osd->font_library, "%s", "/mnt/upgrade/font_ttf/simsun.ttf");
  // Time items are switched on with layer 1; logos use layer 0 and follow logo_enable of the
  // capability part. Index 0 has the larger font, 32 against 24.
  osd->time[0] = osd_default_item(1, 1, 16, 34, oc.osd_point[0].x, oc.osd_point[0].y, 32, 14);
  osd->time[1] = osd_default_item(1, 1, 12, 25, oc.osd_point[1].x, oc.osd_point[1].y, 24, 8);
  osd->logo[0] = osd_default_item(oc.logo_enable[0], 0, 230, 60, oc.logo_point[0].x, oc.logo_point[0].y, 32, 14);
  osd->logo[1] = osd_default_item(oc.logo_enable[1], 0, 66, 18, oc.logo_point[1].x, oc.logo_point[1].y, 24, 8);
  return 0;
}

// The size is fixed here and not taken from the capability parts. Channel 2 comes after video
// channels 0 and 1, and the reset empties path.
int camera_param_snap_default(snap_info *snap) {
  *snap = {};
  snap->enable = 1;
  snap->channle = 2;
  snap->width = 640;
  snap->height = 360;
  return 0;
}

// enable stays 0 from the reset, so motion detection starts switched off although its grid is
// fully prepared. The grid fills 14 * 14 = 196 of the 200 rects; the last four stay zero and
// disabled.
int camera_param_motion_default(motion_info *motion) {
  const int w = sub_w();
  const int h = sub_h();
  *motion = {};
  motion->width = w;
  motion->height = h;
  motion->sensitivity = 3;
  motion->skipFrameCnt = 5;
  motion->sustain = 3;
  motion->alarmmode = {14, 14};
  const motion_min_pos min_pos[5] = {{80, 120}, {60, 110}, {50, 100}, {20, 50}, {0, 0}};
  std::memcpy(motion->min_pos, min_pos, sizeof min_pos);
  // A 14 x 14 grid over the sub stream; cell (r, c) sits at r * 14 + c. The
  // products are taken in 64 bits: no size overflows them.
  constexpr int kGrid = 14;
  for (int r = 0; r < kGrid; ++r) {
    for (int c = 0; c < kGrid; ++c) {
      // Multiplying before dividing keeps rounding from adding up across the grid: with w = 640,
      // column 13 starts at 13 * 640 / 14 = 594, while 13 steps of the cell width 45 would give
      // 585.
      motion->rect[r * kGrid + c] = {1, static_cast<int32_t>(int64_t{c} * w / kGrid),
                                     static_cast<int32_t>(int64_t{r} * h / kGrid), w / kGrid, h / kGrid};
    }
  }
  return 0;
}

int camera_param_audio_detect_default(audio_detect_info *det) {
  *det = {};
  det->enable = 0;
  det->sustain = 3;
  det->sensitivity = 3;
  // Thresholds fall as the level rises, from 55 at level 1 to 7 at level 5, so a higher
  // sensitivity reacts to quieter sound. The default level 3 goes with 32.
  const int32_t db[5] = {55, 40, 32, 17, 7};
  std::memcpy(det->voice_dB, db, sizeof db);
  return 0;
}

// Starts disabled but with a usable area: permcnt 1 matches the single filled entry perms[0], and
// invasion_area repeats the same four frame corners with ids 0 to 3. invasion_enable and
// tracker_enable stay 0.
int camera_param_personDet_default(personDet_info *det) {
  const int w = sub_w();
  const int h = sub_h();
  *det = {};
  det->enable = 0;
  det->sustain = 3;
  det->channel = 1;
  det->width = w;
  det->height = h;
  det->skip_num = 1;
  det->sense = 3;
  det->enable_perm = 1;
  det->enable_move = 1;
  det->permcnt = 1;
  det->show_color = 0xFF00;
  whole_frame(&det->perms[0], w, h);
  const invasion_point corners[4] = {{0, 0, 0}, {1, w - 1, 0}, {2, w - 1, h - 1}, {3, 0, h - 1}};
  std::memcpy(det->invasion_area, corners, sizeof corners);
  return 0;
}

// Has one whole-frame area like person detection, but starts enabled, on channel 2 and with a
// confidence value.
int camera_param_petbodyDet_default(petbodyDet_info *det) {
  const int w = sub_w();
  const int h = sub_h();
  *det = {};
  det->enable = 1;
  det->sustain = 3;
  det->channel = 2;
  det->width = w;
  det->height = h;
  det->skip_num = 1;
  det->sense = 3;
  det->enable_perm = 1;
  det->enable_move = 1;
  det->permcnt = 1;
  det->show_color = 0xFF00;
  det->confidence = 0.6f;
  whole_frame(&det->perms[0], w, h);
  return 0;
}

int camera_param_vehicleDet_default(vehicleDet_info *det) {
  *det = {};
  det->enable = 1;
  det->sustain = 3;
  det->channel = 3;
  det->width = sub_w();
  det->height = sub_h();
  det->skip_num = 1;
  det->sense = 3;
  det->enable_move = 1;
  det->show_color = 0xFF00;
  det->confidence = 0.6f;
  return 0;
}

int camera_param_faceDet_default(faceDet_info *det) {
  *det = {};
  det->enable = 1;
  det->sustain = 3;
  det->channel = 1;
  det->width = sub_w();
  det->height = sub_h();
  det->skip_num = 1;
  det->sense = 1;
  det->detdist = 2;
  det->show_color = 0xFF00;
  det->confidence = 0.6f;
  det->faceLivenessScore = 0.99f;
  return 0;
}

// linecnt and the lines stay zero, so the default record holds no line to cross.
int camera_param_lineDet_default(lineDet_info *det) {
  *det = {};
  det->enable = 1;
  det->sustain = 3;
  det->channel = 4;
  det->width = sub_w();
  det->height = sub_h();
  det->sense = 1;
  det->show_color = 0xFF00;
  return 0;
}

int camera_param_ability_default(camera_ability *ability) {
  *ability = {0, 1, 0, 1, 0, 0, 0, 0, 0};
  return 0;
}

// The order matters: the video fill reads isp_info, and the OSD fill reads the channles value that
// the video fill sets. When no known sensor is found, isp_info keeps its previous content and the
// video fill works from that.
void camera_param_fill_defaults(camera_param *param) {
  camera_param_isp_default(&param->isp_info);
  camera_param_venc_default(&param->venc_info, &param->isp_info);
  camera_param_aenc_default(&param->aenc_info);
  camera_param_adec_default(&param->adec_info);
  camera_param_osd_default(&param->osd_info, param->venc_info.channles);
  camera_param_snap_default(&param->snap_info);
  camera_param_motion_default(&param->motion_info);
  camera_param_audio_detect_default(&param->audio_detect_info);
  camera_param_personDet_default(&param->personDet_info);
  camera_param_petbodyDet_default(&param->petbodyDet_info);
  camera_param_vehicleDet_default(&param->vehicleDet_info);
  camera_param_faceDet_default(&param->faceDet_info);
  camera_param_lineDet_default(&param->lineDet_info);
  camera_param_ability_default(&param->camera_ability);
}

void camera_param_all_default(camera_param *param) {
  if (param == nullptr) return;
  // Filled completely before the save, so the files get the whole set of defaults.
  camera_param_fill_defaults(param);
  camera_param_save(param);
}
