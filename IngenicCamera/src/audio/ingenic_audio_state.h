#pragma once
// The audio layer's state and its internal steps, shared by its files.
#include <imp/imp_audio.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "array_queue.h"
#include "camera_param.h"
#include "shm_stream.h"
#include "stop_thread.h"

// Audio-input attributes, built from aenc_info.
struct ingenic_ai_attr {
  int dev = 1;
  IMPAudioIOAttr io{};
  int frame_depth = 20;
  int volume = 0;
  int gain = 0;
  int aec = 0;
};

struct ingenic_audio_state {
  aenc_info *aenc = nullptr;
  adec_info *adec = nullptr;
  ingenic_ai_attr ai{};
  IMPAudioIOAttr ao{};
  bool inited = false;

  array_queue *files = nullptr;  // queued sound-file paths, 128 bytes each
  shm_stream *main_writer = nullptr;
  shm_stream *adec_writer = nullptr;

  // What only the capture task "audio_get" touches.
  uint64_t pts = 0;  // milliseconds
  std::vector<uint8_t> payload;
  uint32_t payload_len = 0;

  // What the playback task "audio_play" touches.
  std::mutex reader_mu;  // the reader pointer, against a clean from another thread
  shm_stream *adec_reader = nullptr;
  bool speaker = false;  // amplifier on
  int idle = 0;          // rounds without sound since the last one
  std::vector<int16_t> pcm;

  // The two tasks, last: they are joined before what they use goes.
  camd::StopThread capture;
  camd::StopThread playback;
};

ingenic_audio_state &ingenic_audio();

// Logs the six attributes a device reports (way: "In" or "Out").
void ingenic_audio_attr_log(const char *tag, const char *way, const IMPAudioIOAttr &io);

// Input: attributes by rate (-1, logged, for an unknown rate), bring-up and
// tear-down (1 / 0), capture task.
int ingenic_aenc_init(const aenc_info *aenc);
int ingenic_aenc_uninit();
int ingenic_ai_init(int chn, const ingenic_ai_attr *attr);
int ingenic_ai_uninit(int chn, const ingenic_ai_attr *attr);
int ingenic_aenc_start();
int ingenic_aenc_stop();
// One capture step: take a frame, encode it, publish it.
void ingenic_aenc_step();
// The parts of a step between taking and releasing a frame, and after:
// loudness (even frames) and encoding by aenc_info.type into the payload
// (false: the frame is not published), then publication into "AUDIO_MAIN".
bool ingenic_aenc_encode(const IMPAudioFrame &frame);
void ingenic_aenc_publish(const IMPAudioFrame &frame);
// Loudness of a frame of len bytes: 10 x log10(sum of squares / len), cut to
// an integer.
int ingenic_audio_level(const int16_t *pcm, int len);

// Output: bring-up and tear-down (1 / 0), playback task.
int ingenic_ao_init(const adec_info *adec);
int ingenic_ao_uninit();
int ingenic_adec_start();
int ingenic_adec_stop();
