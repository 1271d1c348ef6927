#pragma once
// The capability set kept in app.json: which hardware and services each module
// brings up. Each of its three parts is the INIT argument of its module
// (camera, system, network). Fixed layout: the records cross the command bus
// with the sizes asserted below.
#include <cstddef>
#include <cstdint>

#include "shm_stream_param.h"

// One encoder stream (index 0 main, 1 sub).
struct venc_capset {
  int32_t venc_type;  // payload type: 96 H.264, 265 H.265
  int32_t width;
  int32_t height;
  int32_t framerate;
  int32_t bitrate;  // kbit/s
  int32_t gop;
  int32_t minqp;
  int32_t maxqp;
};

struct aenc_capset {
  int32_t aec;
  int32_t agc;
  int32_t anr;
  int32_t hpf;
  int32_t eq;
  int32_t aenc_type;  // 19 G.711 A-law, 20 G.711 mu-law, 23 raw PCM
  int32_t sample_rate;
  int32_t input_mode;
  int32_t reserved[4];  // not in app.json
};

struct adec_capset {
  int32_t adec_type;
  int32_t sample_rate;
};

// An OSD position; app.json carries x and y.
struct osd_capset_point {
  int32_t x;
  int32_t y;
  int32_t reserved;
};

struct osd_capset {
  int32_t osd_rmem;  // OSD memory pool size in bytes; not in app.json
  int32_t osd_mode;
  osd_capset_point osd_point[2];  // time text, per stream
  osd_capset_point snap_osd_point;
  int32_t logo_enable[2];  // app.json carries the first
  int32_t logo_type;
  osd_capset_point logo_point[2];
};

// Detection capabilities; app.json carries the first five.
struct ai_capset {
  int32_t personDet;
  int32_t motionDet;
  int32_t soundDet;
  int32_t personTrack;
  int32_t motionTrack;
  int32_t petbodyDet;
  int32_t vehicleDet;
  int32_t faceDet;
  int32_t lineDet;
  int32_t reserved;
};

// Columns and rows of the motion grid.
struct motion_capset_mode {
  int32_t rect_x;
  int32_t rect_y;
};

struct motion_capset {
  motion_capset_mode mode;
};

// The INIT argument of the camera module.
struct camera_capset {
  struct venc_capset venc_capset[2];
  struct aenc_capset aenc_capset;
  struct adec_capset adec_capset;
  struct osd_capset osd_capset;
  struct ai_capset ai_capset;
  struct motion_capset motion_capset;
  struct shm_stream_param shm_stream_param;  // not in app.json
};

struct log_capset {
  int32_t wt;          // log file writing on (1) or off
  int32_t wlog_level;  // file threshold
  int32_t plog_level;  // console threshold
};

// Board features, each 0 or 1, and the logger set-up. Part of the system
// module's INIT argument.
struct system_capset {
  int32_t ptz;
  int32_t ntp;
  int32_t ircut;
  int32_t button;
  int32_t temp;
  int32_t wdg;
  int32_t tfcard;
  int32_t pir;
  struct log_capset log_capset;
};

// The INIT argument of the network module.
struct network_capset {
  int32_t type;  // uplink type bits
  int32_t net_tools;
};

struct capset {
  struct camera_capset camera_capset;
  struct system_capset system_capset;
  struct network_capset network_capset;
};

static_assert(sizeof(venc_capset) == 32);
static_assert(sizeof(aenc_capset) == 48);
static_assert(sizeof(adec_capset) == 8);
static_assert(sizeof(osd_capset_point) == 12);
static_assert(sizeof(osd_capset) == 80);
static_assert(sizeof(ai_capset) == 40);
static_assert(sizeof(motion_capset) == 8);
static_assert(sizeof(camera_capset) == 280);
static_assert(offsetof(camera_capset, aenc_capset) == 64);
static_assert(offsetof(camera_capset, osd_capset) == 120);
static_assert(offsetof(camera_capset, ai_capset) == 200);
static_assert(offsetof(camera_capset, shm_stream_param) == 248);
static_assert(sizeof(log_capset) == 12);
static_assert(sizeof(system_capset) == 44);
static_assert(offsetof(system_capset, log_capset) == 32);
static_assert(sizeof(network_capset) == 8);
static_assert(sizeof(capset) == 332);
static_assert(offsetof(capset, system_capset) == 280);
static_assert(offsetof(capset, network_capset) == 324);
