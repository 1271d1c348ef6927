// The audio layer's life cycle and the speaker's inputs: the sound-file
// queue and the "AUDIO_ADEC" ring.
#include "ingenic_audio.h"

#include <imp/imp_log.h>

#include <cstdio>

#include "ingenic_audio_state.h"
#include "utils_log.h"

namespace {

// Owns the single audio state and takes it through init, start, stop and uninit. Init keeps the
// caller's record pointers, creates the file queue and both ring writers, and brings up the
// devices whose enable flags are set; start launches the tasks on top of them. Speaker sound
// enters by two pushes, encoded data into a ring and file paths into a queue, and the playback
// task drains both. The flags are read from the caller's records at each call, so the records must
// stay valid as long as the layer is used.
constexpr int kQueuedFiles = 5;
// Must equal the size of the path buffer in the playback task, which pops whole queue entries into
// it.
constexpr int kPathBytes = 128;

// A missing record counts as disabled, and so does any flag value other than 1.
bool input_enabled(const ingenic_audio_state &s) { return s.aenc != nullptr && s.aenc->enable == 1; }
bool output_enabled(const ingenic_audio_state &s) { return s.adec != nullptr && s.adec->enable == 1; }

}  // namespace

void ingenic_audio_attr_log(const char *tag, const char *way, const IMPAudioIOAttr &io) {
  IMP_LOG_INFO(tag, "Audio %s GetPubAttr samplerate : %d\n", way, io.samplerate);
  IMP_LOG_INFO(tag, "Audio %s GetPubAttr   bitwidth : %d\n", way, io.bitwidth);
  IMP_LOG_INFO(tag, "Audio %s GetPubAttr  soundmode : %d\n", way, io.soundmode);
  IMP_LOG_INFO(tag, "Audio %s GetPubAttr     frmNum : %d\n", way, io.frmNum);
  IMP_LOG_INFO(tag, "Audio %s GetPubAttr  numPerFrm : %d\n", way, io.numPerFrm);
  IMP_LOG_INFO(tag, "Audio %s GetPubAttr     chnCnt : %d\n", way, io.chnCnt);
}

ingenic_audio_state &ingenic_audio() {
  static ingenic_audio_state s;
  return s;
}

int ingenic_audio_init(aenc_info *aenc, adec_info *adec) {
  ingenic_audio_state &s = ingenic_audio();
  // A repeated init succeeds but ignores the new records; to change them, uninit first.
  if (s.inited) {
    LOG_W("audio layer is initialised already");
    return 0;
  }
  s.aenc = aenc;
  s.adec = adec;
  s.ai = ingenic_ai_attr{};
  s.ao = IMPAudioIOAttr{};
  s.pts = 0;
  s.payload_len = 0;
  s.speaker = false;
  s.idle = 0;
  s.files = array_queue_create(kQueuedFiles, kPathBytes);
  s.main_writer = shm_stream_write_create(SHM_STREAM_NAME_AUDIO_MAIN, SHM_STREAM_NAME_AUDIO_MAIN);
  s.adec_writer = shm_stream_write_create(SHM_STREAM_NAME_AUDIO_ADEC, SHM_STREAM_NAME_AUDIO_ADEC);
  // The mute setting is applied only when the sample rate was recognised.
  if (input_enabled(s) && ingenic_aenc_init(aenc) == 0) ingenic_ai_mute_set(aenc->mic_mute);
  if (output_enabled(s)) {
    ingenic_ao_init(adec);
    ingenic_ao_vol_set(adec->volume);
  }
  // Set last, because ingenic_audio_start and ingenic_audio_uninit do nothing until it is true.
  s.inited = true;
  return 0;
}

int ingenic_audio_uninit() {
  ingenic_audio_state &s = ingenic_audio();
  if (!s.inited) return 0;
  // The tasks read the devices, the queue and the rings torn down below.
  ingenic_audio_stop();
  if (input_enabled(s)) ingenic_aenc_uninit();
  if (output_enabled(s)) ingenic_ao_uninit();
  shm_stream_destory(s.main_writer);
  shm_stream_destory(s.adec_writer);
  array_queue_destory(s.files);
  s.main_writer = nullptr;
  s.adec_writer = nullptr;
  // With the pointer cleared, a later ingenic_adec_file_push returns -1 instead of using the
  // destroyed queue.
  s.files = nullptr;
  s.inited = false;
  return 0;
}

int ingenic_audio_start() {
  ingenic_audio_state &s = ingenic_audio();
  if (!s.inited) return 0;
  // Both sides are tried: a capture task that cannot start does not keep playback from starting,
  // but the result is still -1.
  int ret = 0;
  if (input_enabled(s) && ingenic_aenc_start() != 0) ret = -1;
  if (output_enabled(s) && ingenic_adec_start() != 0) ret = -1;
  return ret;
}

int ingenic_audio_stop() {
  // Whatever runs is stopped, whatever the flags say now.
  ingenic_aenc_stop();
  ingenic_adec_stop();
  return 0;
}

int ingenic_adec_data_push(int codec, const void *data, int len) {
  if (data == nullptr || len <= 0) return -1;
  shm_frame frame{};
  frame.info.type = codec;
  // The cast is there because the frame's data pointer is not const.
  frame.data = const_cast<void *>(data);
  frame.len = static_cast<uint32_t>(len);
  shm_stream_put(ingenic_audio().adec_writer, frame);
  return 0;
}

int ingenic_adec_file_push(const char *path) {
  ingenic_audio_state &s = ingenic_audio();
  if (path == nullptr || s.files == nullptr) return -1;
  LOG_I("file %s", path);
  // Queue entries have a fixed size, so a longer path is cut to 127 characters and its terminator.
  char entry[kPathBytes] = {};
  std::snprintf(entry, sizeof entry, "%s", path);
  array_queue_push(s.files, entry);
  return 0;
}
