// The camera module's state and its life cycle over the media pipeline.
#include "camera_handle.h"

#include <cstring>

#include "cmtx.h"
#include "ingenic_adc.h"
#include "ingenic_audio.h"
#include "ingenic_audio_detect.h"
#include "ingenic_gpio.h"
#include "ingenic_motion.h"
#include "ingenic_osd.h"
#include "ingenic_snap.h"
#include "ingenic_venc.h"
#include "ingenic_video.h"
#include "person_handle.h"
#include "utils_log.h"

namespace {

// The live record and the flags that order the life cycle: started is true only while inited is,
// since start demands inited and uninit stops first.
struct CameraModule {
  camera_param param{};
  cmtx mutex = nullptr;
  bool inited = false;
  bool started = false;
};

CameraModule &module() {
  static CameraModule m;
  return m;
}

bool snap_wanted(const camera_param *p) { return p->snap_info.enable == 1; }

// Needs both the capability and the setting: sound_det 1 with enable 0 leaves the detector off.
bool sound_wanted(const camera_param *p) {
  return p->camera_ability.sound_det == 1 && p->audio_detect_info.enable == 1;
}

}  // namespace

camera_param *camera_handle_param() { return &module().param; }

bool camera_handle_inited() { return module().inited; }

// Does nothing while there is no mutex, that is before INIT and after UNINIT, so callers need not
// test the state.
void camera_handle_lock() {
  if (module().mutex != nullptr) cmtx_enter(module().mutex);
}

void camera_handle_unlock() {
  if (module().mutex != nullptr) cmtx_leave(module().mutex);
}

// The count comes from the loaded record and is capped to the array size, so an accepted channel
// can index the per-stream tables. A count of 3 is taken as 2 and accepts 0 and 1; a zeroed record
// accepts none.
bool camera_handle_valid_chn(int chn) {
  int channels = module().param.venc_info.channles;
  if (channels > CAMERA_STREAM_CHANNELS) channels = CAMERA_STREAM_CHANNELS;
  return chn >= 0 && chn < channels;
}

bool camera_motion_wanted(const camera_param *p) {
  return p->motion_info.enable != 0 || p->motion_info.tracker_enable != 0;
}

bool camera_person_wanted(const camera_param *p) {
  const personDet_info &d = p->personDet_info;
  return d.enable != 0 || d.tracker_enable != 0 || d.invasion_enable != 0;
}

// A second INIT returns 0 without applying its cap. Otherwise the record is loaded, bounded and
// adapted first, because the media parts below are built from it.
int camera_handle_init(const camera_capset *cap) {
  CameraModule &m = module();
  if (m.inited) {
    LOG_W("camera module is initialised already");
    return 0;
  }
  std::memset(&m.param, 0, sizeof m.param);
  m.mutex = cmtx_create();
  camera_param *p = &m.param;

  camera_stream_buff_init(cap != nullptr ? &cap->shm_stream_param : nullptr);

  camera_default_capset defaults{};
  if (cap != nullptr) camera_handle_param_cat(cap, &defaults);
  camera_param_init(p, &defaults);
  // Runs before the capability check so that the latter works on bounded values; a record that
  // needed no change is not written.
  if (camera_param_check(p)) camera_param_save(p);
  if (cap != nullptr) camera_handle_capset_check(cap);

  Ingenic_System_ADC_Init();
  ingenic_gpio_init();
  Ingenic_Adc_Handle_Init();

  // These parts receive pointers into the static module record, which stays in place for the life
  // of the process.
  ingenic_video_init(&p->isp_info, &p->venc_info);
  ingenic_audio_init(&p->aenc_info, &p->adec_info);
  Ingenic_Snap_Init(p);
  ingenic_motion_init(&p->motion_info);
  ingenic_osd_init(&p->osd_info, &p->venc_info);
  person_handle_init(&p->personDet_info);
  ingenic_audio_detect_init(&p->audio_detect_info);
  Ingenic_Audio_DetectCall_Set(camera_audio_detect_back);

  // Binding links the parts together, so it comes after they have been built.
  ingenic_system_bind();
  m.inited = true;
  LOG_I("camera_handle_init success");
  return 0;
}

// Takes the parts down in the reverse of INIT's order, links first and rings last. The record is
// not cleared until the next INIT.
int camera_handle_uninit() {
  CameraModule &m = module();
  if (!m.inited) return 0;
  // Reached from the termination handling while the pipeline may still run:
  // its tasks must not outlive the channels they read.
  if (m.started) camera_handle_stop();
  ingenic_system_unbind();
  person_handle_uninit();
  ingenic_osd_uninit();
  ingenic_motion_uninit();
  ingenic_snap_uninit();
  ingenic_audio_uninit();
  ingenic_video_uninit();
  Ingenic_Adc_Handle_UnInit();
  ingenic_gpio_uninit();
  Ingenic_System_ADC_Uninit();
  camera_stream_buff_uninit();
  cmtx_delete(m.mutex);
  m.mutex = nullptr;
  m.inited = false;
  return 0;
}

// Returns 0 without effect before INIT or when already running. A detector starts only if its
// capability and its settings both ask for it; video comes first.
int camera_handle_start() {
  CameraModule &m = module();
  if (!m.inited || m.started) return 0;
  const camera_param *p = &m.param;
  const camera_ability &a = p->camera_ability;
  ingenic_video_start();
  ingenic_audio_start();
  ingenic_osd_start();
  if (snap_wanted(p)) ingenic_snap_start();
  if ((a.motion_det == 1 || a.motion_track == 1) && camera_motion_wanted(p)) ingenic_motion_start();
  if ((a.person_det == 1 || a.person_track != 0) && camera_person_wanted(p)) person_handle_start();
  if (sound_wanted(p)) ingenic_audio_detect_start();
  m.started = true;
  return 0;
}

// Runs start's order backwards, detectors before the streams. The conditions repeat those of
// start, so a change to one belongs in both.
int camera_handle_stop() {
  CameraModule &m = module();
  if (!m.started) return 0;
  const camera_param *p = &m.param;
  const camera_ability &a = p->camera_ability;
  if (sound_wanted(p)) ingenic_audio_detect_stop();
  if ((a.person_det == 1 || a.person_track != 0) && camera_person_wanted(p)) person_handle_stop();
  if ((a.motion_det == 1 || a.motion_track == 1) && camera_motion_wanted(p)) ingenic_motion_stop();
  if (snap_wanted(p)) ingenic_snap_stop();
  ingenic_osd_stop();
  ingenic_audio_stop();
  ingenic_video_stop();
  m.started = false;
  return 0;
}
