#pragma once
// The camera module's parameter record, kept as "/mnt/config/json/camera.json"
// (backup ".bck", factory default ".default"). Every media function reads its
// settings from here and every persistent setting command changes and saves it.
//
// All fields are 32-bit signed integers unless declared otherwise. JSON keys are
// the field names as written, spellings included ("channle", "channles",
// "sersor_"). Words marked "not in the JSON" have no key.
#include <cstddef>
#include <cstdint>

#include "capset.h"
#include "kinfo.h"

// Loud-sound detection.
struct audio_detect_info {
  int32_t enable;
  int32_t sustain;      // seconds between two alarms
  int32_t sensitivity;  // level 1..5
  int32_t voice_dB[5];  // loudness threshold of each level
  int32_t reserved;     // not in the JSON
};

// Which detections the device offers.
struct camera_ability {
  int32_t motion_det;
  int32_t motion_track;
  int32_t person_det;
  int32_t person_track;
  int32_t sound_det;
  int32_t petbody_det;
  int32_t vehicle_det;
  int32_t face_det;
  int32_t line_det;
};

// Speaker playback.
struct adec_info {
  int32_t enable;
  int32_t channle;
  int32_t type;
  int32_t channles;
  int32_t bitrate;
  int32_t samplerate;
  int32_t volume;  // 0..100
};

// Image sensor.
struct isp_info {
  int32_t sersor_cubs_type;
  int32_t sersor_i2c_addr;
  int32_t sensor_contrary;  // 1: the sensor is mounted upside down
  int32_t width;
  int32_t height;
  int32_t source_frame;  // sensor frame rate
  int32_t flicker_mode;  // 0 off, 1 50 Hz, 2 60 Hz
  char sensor_name[32];
  char bin_path[128];
};

// Microphone and audio encoder.
struct aenc_info {
  int32_t enable;
  int32_t channle;
  int32_t type;  // 19 G.711 A-law, 20 G.711 mu-law, 23 raw PCM
  int32_t mic_input;
  int32_t mic_mute;
  int32_t channles;
  int32_t bitrate;
  int32_t samplerate;
  int32_t volume;
  int32_t max_gain;
  int32_t aec;
  int32_t agc;
  int32_t anr;
};

// JPEG snapshot channel.
struct snap_info {
  int32_t enable;
  int32_t channle;  // the JPEG encoder channel
  int32_t width;
  int32_t height;
  char path[64];  // default snapshot file, empty unless set (not in the JSON)
};

// One video stream (index = stream channel: 0 main, 1 sub).
struct venc_chn_info {
  int32_t enable;
  int32_t channle;
  int32_t type;  // payload type: 96 H.264, 265 H.265
  int32_t sensorframe;
  int32_t mirror;
  int32_t flip;
  float framerate;
  int32_t bitrate;  // kbit/s
  int32_t profile;
  int32_t gop;
  int32_t width;
  int32_t height;
  int32_t cvbr;  // rate-control mode: 0 fixed QP, 1 CBR, 2 VBR, 4 capped VBR, 8 capped quality
  int32_t minqp;
  int32_t maxqp;
  int32_t nrvbs;
};

struct venc_info {
  int32_t channles;
  int32_t osd_rmem;   // OSD memory pool in bytes
  int32_t framerate;  // main frame rate
  int32_t ntsc_pal;
  venc_chn_info infos[2];
};

// One OSD item (time or logo).
struct osd_item {
  int32_t enable;
  int32_t layer;
  int32_t width;
  int32_t height;
  int32_t point_x;
  int32_t point_y;
  int32_t alpha_fg;
  int32_t alpha_bg;
  int32_t color_bg;
  uint16_t color_fg;
  uint16_t color_bd;
  uint16_t color_dg;
  int32_t font;
  int32_t space;
};

struct osd_txt_point {
  int32_t x;
  int32_t y;
  int32_t reserved;  // not in the JSON
};

// One custom text line.
struct customer_txt {
  int32_t enable;
  int32_t font;
  osd_txt_point point;
  char txt[128];
};

// The custom text lines of one stream.
struct osd_customer {
  ::customer_txt customer_txt[6];
};

struct osd_info {
  int32_t enable;
  int32_t vchn;
  int32_t osd_mode;
  int32_t logo_type;
  char font_library[128];
  osd_item time[2];
  osd_item logo[2];
  osd_customer customer[2];
};

struct det_point {
  int32_t x;
  int32_t y;
};

// A polygon area of a detection.
struct det_area {
  int32_t pcnt;
  det_point rect[8];
};

// Vehicle detection (stored and reported only).
struct vehicleDet_info {
  int32_t enable;
  int32_t sustain;
  int32_t group;
  int32_t channel;
  int32_t width;
  int32_t height;
  int32_t skip_num;
  int32_t sense;
  int32_t detdist;
  int32_t enable_move;
  int32_t show_main;
  int32_t show_sub;
  int32_t show_color;
  float confidence;
};

// Face detection (stored and reported only).
struct faceDet_info {
  int32_t enable;
  int32_t sustain;
  int32_t group;
  int32_t channel;
  int32_t width;
  int32_t height;
  int32_t skip_num;
  int32_t sense;
  int32_t detdist;
  int32_t switch_liveness;
  int32_t switch_face_pose;
  int32_t switch_face_blur;
  int32_t show_main;
  int32_t show_sub;
  int32_t show_color;
  float confidence;
  float faceLivenessScore;
};

// Line crossing (stored and reported only).
struct lineDet_info {
  int32_t enable;
  int32_t sustain;
  int32_t group;
  int32_t channel;
  int32_t width;
  int32_t height;
  int32_t is_skip;
  int32_t sense;
  int32_t linecnt;
  int32_t show_main;
  int32_t show_sub;
  int32_t show_color;
  det_area lines[4];
};

// Pet-body detection (stored and reported only).
struct petbodyDet_info {
  int32_t enable;
  int32_t sustain;
  int32_t group;
  int32_t channel;
  int32_t width;
  int32_t height;
  int32_t skip_num;
  int32_t sense;
  int32_t detdist;
  int32_t enable_perm;
  int32_t enable_move;
  int32_t permcnt;
  int32_t show_main;
  int32_t show_sub;
  int32_t show_color;
  float confidence;
  det_area perms[4];
};

struct invasion_point {
  int32_t point_id;
  int32_t point_x;
  int32_t point_y;
};

// Person detection.
struct personDet_info {
  int32_t enable;
  int32_t sustain;
  int32_t group;
  int32_t channel;
  int32_t width;
  int32_t height;
  int32_t ptime;
  int32_t skip_num;
  int32_t sense;
  int32_t detdist;
  int32_t enable_perm;
  int32_t enable_move;
  int32_t permcnt;
  int32_t show_main;
  int32_t show_sub;
  int32_t show_color;
  int32_t tracker_enable;
  int32_t invasion_enable;
  int32_t reserved[3];  // not in the JSON
  det_area perms[4];
  invasion_point invasion_area[4];
};

struct motion_alarmmode {
  int32_t rect_x;  // grid columns
  int32_t rect_y;  // grid rows
};

struct motion_min_pos {
  int32_t w;
  int32_t h;
};

struct motion_rect {
  int32_t enable;
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
};

// Motion detection.
struct motion_info {
  int32_t enable;
  int32_t group;
  int32_t channle;
  int32_t width;
  int32_t height;
  int32_t sensitivity;
  int32_t skipFrameCnt;
  int32_t sustain;
  int32_t tracker_enable;
  int32_t show;
  motion_alarmmode alarmmode;
  motion_min_pos min_pos[5];
  motion_rect rect[200];
};

inline constexpr int CAMERA_MOTION_RECTS = 200;

struct camera_param {
  ::audio_detect_info audio_detect_info;
  ::camera_ability camera_ability;
  ::adec_info adec_info;
  ::isp_info isp_info;
  ::aenc_info aenc_info;
  ::snap_info snap_info;
  ::venc_info venc_info;
  ::osd_info osd_info;
  ::vehicleDet_info vehicleDet_info;
  ::faceDet_info faceDet_info;
  ::lineDet_info lineDet_info;
  ::petbodyDet_info petbodyDet_info;
  ::personDet_info personDet_info;
  ::motion_info motion_info;
};

// The capability parts the default fills draw on, in this order (each copied
// whole from camera_capset).
struct camera_default_capset {
  ::aenc_capset aenc_capset;
  ::adec_capset adec_capset;
  ::osd_capset osd_capset;
  ::venc_capset venc_capset[2];
};

// Sub-records that other parts copy as they are: sizes are fixed.
static_assert(sizeof(isp_info) == 188);
static_assert(offsetof(isp_info, sensor_name) == 28 && offsetof(isp_info, bin_path) == 60);
static_assert(sizeof(venc_chn_info) == 64 && offsetof(venc_chn_info, framerate) == 24);
static_assert(sizeof(venc_info) == 16 + 2 * 64);
static_assert(sizeof(osd_item) == 52 && offsetof(osd_item, font) == 44);
static_assert(sizeof(customer_txt) == 148);
static_assert(sizeof(osd_info) == 144 + 4 * 52 + 12 * 148);
static_assert(sizeof(det_area) == 68);
static_assert(sizeof(motion_info) == 48 + 40 + 200 * 20);
static_assert(sizeof(personDet_info) == 84 + 4 * 68 + 4 * 12);

// File names of the record.
inline constexpr const char *CAMERA_PARAM_DIR = "/mnt/config/json/";
inline constexpr const char *CAMERA_PARAM_FILE = "/mnt/config/json/camera.json";
inline constexpr const char *CAMERA_PARAM_BACKUP = "/mnt/config/json/camera.json.bck";
inline constexpr const char *CAMERA_PARAM_DEFAULT = "/mnt/config/json/camera.json.default";
// The most of a parameter file that is read.
inline constexpr int CAMERA_PARAM_TEXT_MAX = 51200;

// Loads the record: camera.json, else its backup, else the factory default,
// else the built-in defaults; the record always ends loaded or defaulted and
// saved. caps becomes the source of every later default fill. 0, or -1 when
// caps is NULL (nothing is done then).
int camera_param_init(camera_param *param, const camera_default_capset *caps);
// Writes the record to camera.json and camera.json.bck. 0, or -1 when the
// folder cannot be made.
int camera_param_save(const camera_param *param);
// Fills every sub-record with its defaults (sensor first) and saves.
void camera_param_all_default(camera_param *param);
// Reorders the capability record into the defaults source. Returns 0.
int camera_handle_param_cat(const camera_capset *cap, camera_default_capset *out);

// Sensor identification: 0 when a known sensor was found, -1 otherwise (the
// record is then left as it was).
int camera_param_isp_default(isp_info *isp);

// Default fills of each sub-record; each returns 0.
int camera_param_venc_default(venc_info *venc, const isp_info *isp);
int camera_param_aenc_default(aenc_info *aenc);
int camera_param_adec_default(adec_info *adec);
int camera_param_osd_default(osd_info *osd, int channels);
int camera_param_snap_default(snap_info *snap);
int camera_param_motion_default(motion_info *motion);
int camera_param_audio_detect_default(audio_detect_info *det);
int camera_param_personDet_default(personDet_info *det);
int camera_param_petbodyDet_default(petbodyDet_info *det);
int camera_param_vehicleDet_default(vehicleDet_info *det);
int camera_param_faceDet_default(faceDet_info *det);
int camera_param_lineDet_default(lineDet_info *det);
int camera_param_ability_default(camera_ability *ability);

// The key-info table of the whole record (JSON binding).
extern const kinfo camera_param_kinfo[];
