#pragma once
// The camera module's commands on the SDK command bus (base 0x000) and the
// records they carry. The argument record belongs to the caller; results are
// written into it. Codes 5, 17, 23, 24, 54, 55, 56 and 70 have no row: the bus
// refuses them.
#include <cstddef>
#include <cstdint>

#include "camera_param.h"
#include "sdk_cmd.h"
#include "sdk_gpio.h"
#include "shm_stream.h"

// Life cycle (sdk_cmd.h): SDK_CMD_CAMERA_INIT 0 (camera_capset), _UNINIT 1,
// _START 2, _STOP 3.
inline constexpr int SDK_CMD_CAMERA_STREAM_CB_REGISTER = 4;
inline constexpr int SDK_CMD_CAMERA_STREAM_CB_UNREGISTER = 5;  // no row
inline constexpr int SDK_CMD_CAMERA_AENC_MUTE_SET = 6;
inline constexpr int SDK_CMD_CAMERA_VENC_PARAM_SET = 7;
inline constexpr int SDK_CMD_CAMERA_VENC_PARAM_GET = 8;
inline constexpr int SDK_CMD_CAMERA_AENC_PARAM_SET = 9;
inline constexpr int SDK_CMD_CAMERA_AENC_PARAM_GET = 10;
inline constexpr int SDK_CMD_CAMERA_ADEC_PARAM_SET = 11;
inline constexpr int SDK_CMD_CAMERA_ADEC_PARAM_GET = 12;
inline constexpr int SDK_CMD_CAMERA_MOTION_PARAM_GET = 13;
inline constexpr int SDK_CMD_CAMERA_MOTION_PARAM_SET = 14;
inline constexpr int SDK_CMD_CAMERA_AUDIO_DETECT_PARAM_GET = 15;
inline constexpr int SDK_CMD_CAMERA_AUDIO_DETECT_PARAM_SET = 16;
inline constexpr int SDK_CMD_CAMERA_OSD_PARAM_GET = 18;
inline constexpr int SDK_CMD_CAMERA_OSD_PARAM_SET = 19;
inline constexpr int SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_SET = 20;
inline constexpr int SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_GET = 21;
inline constexpr int SDK_CMD_CAMERA_OSD_TXT_PIXEL_GET = 22;
inline constexpr int SDK_CMD_CAMERA_YUV_START = 25;
inline constexpr int SDK_CMD_CAMERA_YUV_STOP = 26;
inline constexpr int SDK_CMD_CAMERA_VENC_MIRROR_GET = 27;
inline constexpr int SDK_CMD_CAMERA_VENC_MIRROR_SET = 28;
inline constexpr int SDK_CMD_CAMERA_VENC_FORCE_IDR = 29;
inline constexpr int SDK_CMD_CAMERA_SNAP_TO_FILE = 30;
inline constexpr int SDK_CMD_CAMERA_SNAP_TO_BUF = 31;
inline constexpr int SDK_CMD_CAMERA_ISP_FLICKER_SET = 32;
inline constexpr int SDK_CMD_CAMERA_ISP_FLICKER_GET = 33;
// 34 SDK_CMD_CAMERA_GPIO_STATE_SET and 35 SDK_CMD_CAMERA_GPIO_STATE_GET: sdk_gpio.h.
inline constexpr int SDK_CMD_CAMERA_ADC_VALUE_GET = 36;
inline constexpr int SDK_CMD_CAMERA_ISP_MODE_SET = 37;
inline constexpr int SDK_CMD_CAMERA_ADEC_DATA_PUSH = 38;
inline constexpr int SDK_CMD_CAMERA_ADEC_DATA_CLEAN = 39;
inline constexpr int SDK_CMD_CAMERA_ADEC_FILE_PUSH = 40;
inline constexpr int SDK_CMD_CAMERA_ISP_PARAM_GET = 41;
inline constexpr int SDK_CMD_CAMERA_RESET = 42;
inline constexpr int SDK_CMD_CAMERA_VENC_GOP_SET = 43;
inline constexpr int SDK_CMD_CAMERA_VENC_GOP_GET = 44;
inline constexpr int SDK_CMD_CAMERA_VENC_BITRATE_SET = 45;
inline constexpr int SDK_CMD_CAMERA_VENC_BITRATE_GET = 46;
inline constexpr int SDK_CMD_CAMERA_VENC_FRAMERATE_SET = 47;
inline constexpr int SDK_CMD_CAMERA_VENC_FRAMERATE_GET = 48;
inline constexpr int SDK_CMD_PERSON_TRACKER_REGISTER = 49;
inline constexpr int SDK_CMD_CAMERA_PERSON_PARAM_SET = 50;
inline constexpr int SDK_CMD_CAMERA_PERSON_PARAM_GET = 51;
inline constexpr int SDK_CMD_CAMERA_PERSON_TRACKER_SET = 52;
inline constexpr int SDK_CMD_CAMERA_PERSON_TRACKER_GET = 53;
inline constexpr int SDK_CMD_CAMERA_MOTION_TRACKER_REGISTER = 57;
inline constexpr int SDK_CMD_CAMERA_MOTION_TRACKER_SET = 58;
inline constexpr int SDK_CMD_CAMERA_MOTION_TRACKER_GET = 59;
inline constexpr int SDK_CMD_CAMERA_MOTION_EXT_REGISTER = 60;
inline constexpr int SDK_CMD_CAMERA_ISP_EXPO_GET = 61;
inline constexpr int SDK_CMD_CAMERA_PETBODY_PARAM_SET = 62;
inline constexpr int SDK_CMD_CAMERA_PETBODY_PARAM_GET = 63;
inline constexpr int SDK_CMD_CAMERA_VEHICLE_PARAM_SET = 64;
inline constexpr int SDK_CMD_CAMERA_VEHICLE_PARAM_GET = 65;
inline constexpr int SDK_CMD_CAMERA_FACE_PARAM_SET = 66;
inline constexpr int SDK_CMD_CAMERA_FACE_PARAM_GET = 67;
inline constexpr int SDK_CMD_CAMERA_LINE_PARAM_SET = 68;
inline constexpr int SDK_CMD_CAMERA_LINE_PARAM_GET = 69;
inline constexpr int SDK_CMD_CAMERA_ISP_WB_GET = 71;

// Stream channels (0 main, 1 sub) and the table sizes that commands index.
inline constexpr int CAMERA_STREAM_CHANNELS = 2;
inline constexpr int CAMERA_CUSTOMER_LINES = 6;
inline constexpr int CAMERA_DET_AREAS = 4;
inline constexpr int CAMERA_DET_AREA_POINTS = 8;
inline constexpr int CAMERA_INVASION_POINTS = 4;
inline constexpr int CAMERA_STREAM_SUBSCRIBERS = 11;

// SDK_CMD_CAMERA_VENC_PARAM_SET / _GET. rcmode: 0 fixed QP, 1 CBR, 2 VBR,
// 3 capped VBR, 5 capped quality.
struct camera_venc_txt_pos {
  int32_t x;
  int32_t y;
  int32_t font;
};
struct camera_venc_param {
  int32_t chn;
  int32_t type;  // 96 H.264, 265 H.265
  int32_t rcmode;
  float framerate;
  int32_t bitrate;  // kbit/s
  int32_t gop;
  int32_t width;
  int32_t height;
  int32_t minqp;
  int32_t maxqp;
  int32_t time_x;
  int32_t time_y;
  int32_t reserved0;
  int32_t logo_x;
  int32_t logo_y;
  int32_t reserved1;
  camera_venc_txt_pos text[6];
};
static_assert(sizeof(camera_venc_param) == 136);
static_assert(offsetof(camera_venc_param, framerate) == 12);
static_assert(offsetof(camera_venc_param, logo_x) == 52);
static_assert(offsetof(camera_venc_param, text) == 64);

// SDK_CMD_CAMERA_MOTION_PARAM_GET / _SET.
struct camera_motion_param {
  int32_t enable;
  int32_t width;
  int32_t height;
  int32_t sensitivity;
  int32_t sustain;
  int32_t rect_x;
  int32_t rect_y;
  motion_rect rect[CAMERA_MOTION_RECTS];
};
static_assert(sizeof(camera_motion_param) == 28 + 200 * 20);
static_assert(offsetof(camera_motion_param, rect) == 28);

// SDK_CMD_CAMERA_AUDIO_DETECT_PARAM_GET / _SET.
struct camera_audio_detect_param {
  int32_t enable;
  int32_t sensitivity;  // level 1..5
  int32_t voice_dB[5];
  int32_t sustain;
};
static_assert(sizeof(camera_audio_detect_param) == 32);

// SDK_CMD_CAMERA_OSD_PARAM_GET / _SET (index = stream channel).
struct camera_osd_item_param {
  int32_t enable;
  int32_t x;
  int32_t y;
};
struct camera_osd_param {
  int32_t osd_mode;
  int32_t logo_type;
  camera_osd_item_param time[2];
  camera_osd_item_param logo[2];
};
static_assert(sizeof(camera_osd_param) == 56);
static_assert(offsetof(camera_osd_param, logo) == 32);

// SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_SET / _GET.
struct camera_osd_customer_param {
  int32_t chn;
  ::customer_txt customer_txt[CAMERA_CUSTOMER_LINES];
};
static_assert(sizeof(camera_osd_customer_param) == 4 + 6 * 148);

// SDK_CMD_CAMERA_OSD_TXT_PIXEL_GET.
struct camera_osd_txt_pixel {
  int32_t chn;
  int32_t font;
  int32_t stream_width;   // out
  int32_t stream_height;  // out
  int32_t txt_width;      // out
  int32_t txt_height;     // out
  char txt[128];
};
static_assert(sizeof(camera_osd_txt_pixel) == 152);

// SDK_CMD_CAMERA_PERSON_PARAM_SET / _GET.
struct camera_person_param {
  int32_t enable;
  int32_t width;
  int32_t height;
  int32_t sense;
  int32_t permcnt;
  int32_t sustain;
  int32_t invasion_enable;
  int32_t show_main;
  int32_t show_sub;
  int32_t show_color;
  invasion_point invasion_area[CAMERA_INVASION_POINTS];
  det_area perms[CAMERA_DET_AREAS];
};
static_assert(sizeof(camera_person_param) == 40 + 48 + 4 * 68);
static_assert(offsetof(camera_person_param, perms) == 88);

// Vehicle and face detection settings (reported only).
struct camera_ai_det_param {
  int32_t enable;
  int32_t width;
  int32_t height;
  int32_t sensitivity;
  int32_t sustain;
  int32_t show_main;
  int32_t show_sub;
  int32_t show_color;
};
static_assert(sizeof(camera_ai_det_param) == 32);

// Pet-body and line-crossing settings (reported only).
struct camera_ai_area_det_param {
  int32_t enable;
  int32_t width;
  int32_t height;
  int32_t sense;
  int32_t count;
  int32_t sustain;
  int32_t show_main;
  int32_t show_sub;
  int32_t show_color;
  det_area areas[CAMERA_DET_AREAS];
};
static_assert(sizeof(camera_ai_area_det_param) == 36 + 4 * 68);

// SDK_CMD_CAMERA_ISP_PARAM_GET.
struct camera_isp_param {
  int32_t cubs_type;
  int32_t contrary;
  char sensor_name[32];
};
static_assert(sizeof(camera_isp_param) == 40);

// GOP, frame rate, key-frame request (value = count, not used).
struct camera_venc_chn_value {
  int32_t chn;
  int32_t value;
};
static_assert(sizeof(camera_venc_chn_value) == 8);

struct camera_venc_bitrate {
  int32_t chn;
  int32_t bitrate;
  int32_t max_bitrate;
};
static_assert(sizeof(camera_venc_bitrate) == 12);

// SDK_CMD_CAMERA_ADC_VALUE_GET.
struct camera_adc_value {
  int32_t channel;
  int32_t value;  // out
};
static_assert(sizeof(camera_adc_value) == 8);

// Records that carry pointers (in-process only).
struct camera_adec_data {
  void *data;
  int32_t len;
  int32_t codec;
};
struct camera_snap_buf {
  int32_t size;  // in: room in buffer; out: the JPEG's length
  void *buffer;
};
// The path runs on to its terminating zero: the caller's record is only as
// long as its path.
struct camera_snap_file {
  int32_t reserved;
  char path[];
};

typedef void (*camera_yuv_cb)(void *data, int width, int height, int reserved);
struct camera_yuv_param {
  int32_t reserved;
  camera_yuv_cb callback;
};

// Motion tracker: (type, x, y, tracking, capture_lost) on the detection thread.
typedef int (*camera_motion_tracker_cb)(int type, int x, int y, int tracking, int capture_lost);
struct camera_motion_tracker_reg {
  int32_t type;
  camera_motion_tracker_cb callback;
};

// Motion areas: the triggered grid cells of one detection.
struct camera_motion_area_info {
  uint32_t time;  // UTC seconds
  int32_t count;
  uint8_t cell[CAMERA_MOTION_RECTS];
};
static_assert(sizeof(camera_motion_area_info) == 208);
typedef void (*camera_motion_area_cb)(camera_motion_area_info info);
struct camera_motion_ext_reg {
  camera_motion_area_cb callback;
};

// Person tracker: the centre of the largest person, on the detection thread.
typedef int (*camera_person_tracker_cb)(int x, int y);
struct camera_person_tracker_reg {
  camera_person_tracker_cb callback;
};

// Stream subscribers: kind 0 video, 1 audio; channel = info.chn; data valid
// during the call only; the last argument is always 0.
typedef void (*camera_stream_callback)(int kind, int channel, shm_frame_info info, void *data, int zero);
struct camera_stream_cb_info {
  char key[32];
  camera_stream_callback callback;
};

// The module's command table: registers its rows on the SDK bus. 0.
int camera_cmd_register();
