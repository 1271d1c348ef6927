// The capture task "audio_get": each microphone frame is measured for the
// sound detector, encoded by aenc_info.type and published into "AUDIO_MAIN".
#include <imp/imp_audio.h>
#include <imp/imp_log.h>

#include <cmath>
#include <cstring>
#include <new>

#include "g711.h"
#include "ingenic_audio.h"
#include "ingenic_audio_detect.h"
#include "ingenic_audio_state.h"
#include "time_utils.h"
#include "utils_log.h"

namespace {

// Runs the microphone side: a task takes one frame at a time from the audio input, measures and
// encodes it into a buffer, then puts the result into the output ring. Encoding sits between
// getting and releasing the frame because it reads the samples at the frame's own address;
// publishing follows the release and needs only the encoded payload and the frame's sequence
// number. The payload, its length and the running timestamp stay in the shared audio state from
// one step to the next.
constexpr const char *kTag = "AudioIn";
constexpr int kAiChn = 0;
constexpr unsigned kPollMs = 1000;
constexpr int kStepPauseMs = 20;

// Room for the payload of a frame of len PCM bytes; false (logged) when
// there is no memory for it.
bool payload_room(std::vector<uint8_t> &payload, size_t len) {
  // The buffer only grows, so its size may exceed the current frame; payload_len holds the valid
  // byte count.
  if (payload.size() >= len) return true;
  try {
    payload.resize(len);
  } catch (const std::bad_alloc &) {
    LOG_E("malloc error");
    return false;
  }
  return true;
}

}  // namespace

bool ingenic_aenc_type_ok(int type) {
  return type == INGENIC_AUDIO_G711A || type == INGENIC_AUDIO_G711U || type == INGENIC_AUDIO_PCM;
}

int ingenic_audio_level(const int16_t *pcm, int len) {
  if (pcm == nullptr || len <= 0) return 0;
  uint64_t energy = 0;
  // A sample's square can reach 2^30, so four full-scale samples would already overflow a 32-bit
  // sum.
  for (int i = 0; i < len / 2; ++i) energy += static_cast<uint64_t>(int64_t{pcm[i]} * pcm[i]);
  // Silence has no level on this scale; it counts as the quietest sound a
  // frame can carry (energy 1), so it is never taken for a loud one.
  if (energy == 0) energy = 1;
  // The divisor is the byte count, not the sample count: 320 samples of amplitude 1000 give 3.2e8
  // / 640 = 5e5, hence 56. A silent frame of that size gives 1 / 640, hence -28.
  return static_cast<int>(10.0 * std::log10(static_cast<double>(energy) / len));
}

bool ingenic_aenc_encode(const IMPAudioFrame &frame) {
  ingenic_audio_state &s = ingenic_audio();
  const auto *pcm = reinterpret_cast<const int16_t *>(frame.virAddr);
  const int len = frame.len > 0 ? frame.len : 0;
  // Runs ahead of the codec choice, so the loudness is reported even for a frame that then fails
  // to encode.
  if ((frame.seq & 1) == 0) Ingenic_Set_VoicedB(ingenic_audio_level(pcm, len));
  const int type = s.aenc->type;
  switch (type) {
    case INGENIC_AUDIO_PCM:
      if (!payload_room(s.payload, static_cast<size_t>(len))) return false;
      std::memcpy(s.payload.data(), pcm, static_cast<size_t>(len));
      s.payload_len = static_cast<uint32_t>(len);
      return true;
    case INGENIC_AUDIO_G711A:
    case INGENIC_AUDIO_G711U:
      // G.711 turns each 16-bit sample into one byte, so 640 PCM bytes need 320.
      if (!payload_room(s.payload, static_cast<size_t>(len / 2))) return false;
      s.payload_len = static_cast<uint32_t>(type == INGENIC_AUDIO_G711A ? MY_Audio_PCM2G711a(pcm, s.payload.data(), len)
                                                                        : MY_Audio_PCM2G711u(pcm, s.payload.data(), len));
      return true;
    default:
      LOG_E("unkown aenc type %d", type);
      return false;
  }
}

void ingenic_aenc_publish(const IMPAudioFrame &frame) {
  ingenic_audio_state &s = ingenic_audio();
  const IMPAudioIOAttr &io = s.ai.io;
  // Advances by one frame's duration, 320 * 1000 / 8000 = 40 ms, and only for published frames.
  // The rate must not be zero; ingenic_aenc_init stores only rates from its table.
  s.pts += static_cast<uint64_t>(io.numPerFrm) * 1000 / static_cast<uint64_t>(io.samplerate);
  shm_frame f{};
  f.info.type = s.aenc->type;
  f.info.is_key = 1;
  f.info.frame_no = static_cast<uint32_t>(frame.seq);
  f.info.len = s.payload_len;
  f.info.pts = s.pts;
  // One clock reading feeds both the seconds and the milliseconds field, so the two agree.
  const int64_t now_ms = utc_time_ms();
  f.info.time = static_cast<uint32_t>(now_ms / 1000);
  // This field carries the sample rate, not frames per second.
  f.info.fps = static_cast<uint32_t>(s.aenc->samplerate);
  f.info.utc_ms = static_cast<uint64_t>(now_ms);
  f.info.chn = 0;
  f.data = s.payload.data();
  f.len = s.payload_len;
  shm_stream_put(s.main_writer, f);
}

void ingenic_aenc_step() {
  ingenic_audio_state &s = ingenic_audio();
  const int dev = s.ai.dev;
  // The poll is bounded, so an input that delivers nothing returns control to the task's stop
  // check instead of holding it in the blocking get below.
  if (IMP_AI_PollingFrame(dev, kAiChn, kPollMs) != 0) {
    IMP_LOG_ERR(kTag, "Audio Polling Frame Data error\n");
    return;
  }
  IMPAudioFrame frame{};
  if (IMP_AI_GetFrame(dev, kAiChn, &frame, BLOCK) != 0) {
    IMP_LOG_ERR(kTag, "Audio Get Frame Data error\n");
    return;
  }
  const bool encoded = ingenic_aenc_encode(frame);
  // Releases the frame whether or not encoding worked, so its buffer goes back to the SDK.
  if (IMP_AI_ReleaseFrame(dev, kAiChn, &frame) != 0) {
    IMP_LOG_ERR(kTag, "Audio release frame data error\n");
    return;
  }
  if (encoded) ingenic_aenc_publish(frame);
}

int ingenic_aenc_start() {
  ingenic_audio_state &s = ingenic_audio();
  if (s.capture.started()) return 0;
  // The task runs on after this call returns; the captured s refers to the function-static state,
  // which is still there.
  const bool ok = s.capture.start("audio_get", [&s] {
    while (!s.capture.stopping()) {
      ingenic_aenc_step();
      s.capture.sleep_ms(kStepPauseMs);
    }
  });
  if (!ok) {
    LOG_E("Create Audio_PutShmLoop failed\n");
    return -1;
  }
  return 0;
}

int ingenic_aenc_stop() {
  ingenic_audio().capture.stop();
  return 0;
}
