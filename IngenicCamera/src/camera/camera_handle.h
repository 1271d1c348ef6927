#pragma once
// The camera module's own operations, behind its command table: life cycle,
// single-channel rebuild, capability check, OSD geometry, stream subscribers,
// reset and the internal parameter switch.
#include <cstddef>
#include <cstdint>

#include "camera_cmd.h"
#include "camera_param.h"
#include "capset.h"
#include "shm_stream_param.h"

// Life cycle; each returns 0. INIT loads camera.json and builds the pipeline
// (cap may be NULL: the rings keep their sizes and no capability is applied).
int camera_handle_init(const camera_capset *cap);
int camera_handle_uninit();
int camera_handle_start();
int camera_handle_stop();

// Rebuilds / tears down stream channel p->chn (only chn is read). 0, or -1
// for NULL or a channel not in use. The caller holds the module mutex.
int camera_venc_start(const camera_venc_param *p);
int camera_venc_stop(const camera_venc_param *p);

// Applies the capability set to the loaded record, saving it when anything
// changed. 0.
int camera_handle_capset_check(const camera_capset *cap);
// Time and logo geometry of every stream from its width and the OSD mode
// (memory only). 0 when something changed, -1 when nothing did.
int camera_handle_osd_param_adapt();

// Ring sizes, the module's three ring readers and the subscriber map. 0.
int camera_stream_buff_init(const shm_stream_param *sizes);
int camera_stream_buff_uninit();
// At most CAMERA_STREAM_SUBSCRIBERS subscribers, each under its own key.
// 0 / -1 (map full, key taken or empty, NULL callback or record).
int camera_stream_callback_register(const camera_stream_cb_info *info);
// 0 / -1 (no such key).
int camera_stream_callback_unregister(const char *key);

// The bus handler of every camera code.
int camera_cmd_impl(int code, void *arg);

// Deletes camera.json and its copies; the running record stays. 0.
int camera_handle_reset();

// Bounds the loaded record so that no table is overrun, nothing divides by
// zero and every function can run with its settings. true when something had
// to change.
bool camera_param_check(camera_param *param);

// Internal parameter ids of the set / get switch.
enum camera_param_id : int {
  CAMERA_PARAM_VENC_FRAMERATE = 9,
  CAMERA_PARAM_VENC_BITRATE = 11,
  CAMERA_PARAM_VENC_GOP = 13,
  CAMERA_PARAM_ISP_FLICKER = 19,
  CAMERA_PARAM_VENC = 21,
  CAMERA_PARAM_VENC_GET = 22,
  CAMERA_PARAM_AENC_VOLUME = 24,
  CAMERA_PARAM_AENC_MUTE = 25,
  CAMERA_PARAM_AENC_GAIN = 26,
  CAMERA_PARAM_ADEC_VOLUME = 34,
  CAMERA_PARAM_OSD = 38,
  CAMERA_PARAM_MOTION = 45,
  CAMERA_PARAM_AUDIO_DETECT = 47,
  CAMERA_PARAM_PERSON = 55,
  CAMERA_PARAM_MOTION_TRACKER = 57,
  CAMERA_PARAM_PERSON_TRACKER = 59,
};
// record points at the id's argument (size bytes at least). The setter's
// result, or -1 for an unknown id, a NULL or short record.
int camera_handle_param_set(int id, const void *record, size_t size);
int camera_handle_param_get(int id, void *record, size_t size);

// The module's state, shared by its files.
camera_param *camera_handle_param();
// Whether the pipeline is built (between INIT and UNINIT).
bool camera_handle_inited();
// Held around a channel rebuild.
void camera_handle_lock();
void camera_handle_unlock();
// A stream channel that is in use (below venc_info.channles, at most 2).
bool camera_handle_valid_chn(int chn);
// The sound detector's callback: pushes ALARM_EVENT_SOUND with the time and
// value (kind is not read).
void camera_audio_detect_back(int kind, uint32_t time, int value);

// Whether each detector should run by its settings.
bool camera_motion_wanted(const camera_param *p);
bool camera_person_wanted(const camera_param *p);
