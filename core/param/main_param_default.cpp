// Built-in defaults of app.json. Fields without a default keep what they hold.
#include <cstring>

#include "main_param.h"

namespace {

// The main stream, then the sub stream.
constexpr venc_capset kVencDefault[2] = {
    {265, 1920, 1080, 10, 768, 30, 30, 49},
    {265, 640, 360, 15, 300, 15, 30, 49},
};

void camera_capset_default(camera_capset *c) {
  // Whole records are copied here, while the parts below are set member by member, so osd_rmem,
  // the reserved members and the detections after motionTrack keep their old contents.
  for (int i = 0; i < 2; i++) c->venc_capset[i] = kVencDefault[i];

  aenc_capset &a = c->aenc_capset;
  a.aec = 1;
  a.agc = 1;
  a.anr = 1;
  a.hpf = 1;
  a.eq = 0;
  a.aenc_type = 19;
  a.sample_rate = 8000;
  a.input_mode = 0;

  c->adec_capset.adec_type = 19;
  c->adec_capset.sample_rate = 8000;

  osd_capset &o = c->osd_capset;
  o.osd_mode = 0;
  o.osd_point[0].x = 20;
  o.osd_point[0].y = 20;
  o.osd_point[1].x = 10;
  o.osd_point[1].y = 10;
  o.snap_osd_point.x = 8;
  o.snap_osd_point.y = 6;
  o.logo_enable[0] = 0;
  o.logo_enable[1] = 0;
  o.logo_type = 0;
  // Each stream has its own picture size, so the positions differ: 1670,1000 lies inside the main
  // stream's 1920x1080 and 564,332 inside the sub stream's 640x360.
  o.logo_point[0].x = 1670;
  o.logo_point[0].y = 1000;
  o.logo_point[1].x = 564;
  o.logo_point[1].y = 332;

  ai_capset &ai = c->ai_capset;
  ai.personDet = 0;
  ai.motionDet = 1;
  ai.soundDet = 0;
  ai.personTrack = 0;
  ai.motionTrack = 0;

  c->motion_capset.mode.rect_x = 8;
  c->motion_capset.mode.rect_y = 6;

  main_param_ring_default(&c->shm_stream_param);
}

void system_capset_default(system_capset *s) {
  s->ptz = 0;
  s->ntp = 0;
  s->ircut = 1;
  s->button = 1;
  s->temp = 0;
  s->wdg = 1;
  s->tfcard = 0;
  s->pir = 1;
  s->log_capset.wt = 1;
  s->log_capset.wlog_level = 1;
  s->log_capset.plog_level = 4;
}

void network_capset_default(network_capset *n) {
  n->type = 0;
  n->net_tools = 1;
}

void copy_text(char (&dst)[32], const char *src) {
  // Clearing first and copying at most 31 characters keeps the text terminated and leaves nothing
  // of a longer old one: the 13 characters of the recorder address are followed by 19 zero bytes.
  std::memset(dst, 0, sizeof dst);
  std::strncpy(dst, src, sizeof dst - 1);
}

void app_param_default(app_param *a) {
  copy_text(a->nvr_ip, "192.168.0.120");
  copy_text(a->masterId, "");
  copy_text(a->slaveId, "");
  // Gears 3 and 4 have no default.
  const app_resolution_gear res[3] = {
      {1920, 1080, 640, 960},
      {1280, 720, 400, 640},
      {640, 480, 220, 440},
  };
  for (int i = 0; i < 3; i++) a->resolution_gear[i] = res[i];
  const app_br_mode_gear br[3] = {
      {{1024, 768, 512}, {35, 32, 30}, {49, 47, 45}, 15},
      {{1024, 768, 512}, {40, 36, 30}, {50, 48, 45}, 15},
      {{850, 600, 400}, {40, 36, 30}, {50, 48, 45}, 10},
  };
  // Equal positions in the three lists belong together: in the first gear, bitrate 1024 goes with
  // QP 35 to 49 and bitrate 512 with QP 30 to 45.
  for (int i = 0; i < 3; i++) a->br_mode_gear[i] = br[i];
}

}  // namespace

void main_param_ring_default(shm_stream_param *rings) {
  if (rings == nullptr) return;
  rings->ring[SHM_STREAM_VIDEO_MAIN] = {786432, 45};
  rings->ring[SHM_STREAM_VIDEO_SUB] = {307200, 45};
  rings->ring[SHM_STREAM_AUDIO_MAIN] = {20480, 60};
  rings->ring[SHM_STREAM_AUDIO_ADEC] = {102400, 1000};
}

// Any number but 1 gives the main stream's record, so the index cannot leave the two-element
// table.
venc_capset main_param_venc_default(int stream) { return kVencDefault[stream == 1 ? 1 : 0]; }

void main_param_capset_default(capset *caps) {
  if (caps == nullptr) return;
  camera_capset_default(&caps->camera_capset);
  system_capset_default(&caps->system_capset);
  network_capset_default(&caps->network_capset);
}

void main_param_all_default(main_param *p) {
  if (p == nullptr) return;
  // Only enable is set; led.state keeps its value, so loading the parameters again does not
  // disturb the state held in the record.
  p->led.enable = 1;
  main_param_capset_default(&p->capset);
  app_param_default(&p->app_param);
}
