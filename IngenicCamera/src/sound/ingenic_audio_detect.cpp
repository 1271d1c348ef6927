/*
 * Compares the latest microphone level with a threshold on its own thread and reports loud sounds
 * through a callback. The capture side stores the level, the sensitivity setter stores the
 * threshold, and the thread reads both once per round, so they are atomics in one shared detector.
 * Init must come before start, because the threshold table and the sustain time are read from the
 * caller's record, which has to outlive the thread.
 */
#include "ingenic_audio_detect.h"

#include <atomic>
#include <ctime>

#include "stop_thread.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

constexpr int kSoundKind = 4;
constexpr int kMaxLevel = 100;
constexpr int kCheckMs = 1000;

struct SoundDetector {
  std::atomic<audio_detect_info *> info{nullptr};
  std::atomic<int> level{0};      // dB, written by the capture task
  std::atomic<int> threshold{0};  // dB
  std::atomic<ingenic_sound_callback> callback{nullptr};
  camd::StopThread thread;
};

SoundDetector &detector() {
  static SoundDetector d;
  return d;
}

void Ingenic_Sound_Notic(SoundDetector &d, time_t now, int sustain) {
  // Loaded once, so the null test and the call see the same pointer even if the callback is
  // changed meanwhile.
  const ingenic_sound_callback cb = d.callback.load();
  LOG_I("sound detect done func %p time %u", reinterpret_cast<void *>(cb), static_cast<unsigned>(now));
  if (cb != nullptr) cb(kSoundKind, static_cast<uint32_t>(now), sustain);
}

void Ingenic_SoundDetect_Proc(SoundDetector &d) {
  time_t last = 0;
  while (!d.thread.stopping()) {
    const int level = d.level.load();
    const int threshold = d.threshold.load();
    LOG_T("voice_db:%d detect_db %d", level, threshold);
    if (level >= threshold) {
      // Read again for each loud round, so a changed sustain time works without a restart.
      const int sustain = d.info.load()->sustain;
      const time_t now = camd::wall_seconds();
      // With sustain 10, a report at second 100 allows the next from second 109. last starts at 0,
      // so the first loud sound is normally reported at once.
      if (now - last >= sustain - 1) {
        Ingenic_Sound_Notic(d, now, sustain);
        last = now;
      }
    }
    d.thread.sleep_ms(kCheckMs);
  }
  LOG_I("Ingenic_SoundDetect_Proc end");
}

}  // namespace

int ingenic_audio_detect_init(audio_detect_info *info) {
  if (info == nullptr) {
    LOG_E("ingenic_audio_detect_init erro");
    return -1;
  }
  detector().info = info;
  // The record must be stored first, since this call fetches it from the detector.
  Ingenic_Audio_Sensitivity_Set(info->sensitivity);
  return 0;
}

int ingenic_audio_detect_start() {
  Ingenic_Audio_Detect_start();
  return 0;
}

int Ingenic_Audio_Detect_start() {
  SoundDetector &d = detector();
  audio_detect_info *info = d.info.load();
  if (info == nullptr) {
    LOG_E("sound detection is not initialised");
    return -1;
  }
  // Done before the check for a running thread, so a second start still applies a changed
  // sensitivity.
  Ingenic_Audio_Sensitivity_Set(info->sensitivity);
  LOG_I("current sensivity level %d,voice_dB %d", info->sensitivity, d.threshold.load());
  if (d.thread.started()) {
    LOG_I("already start");
    return 0;
  }
  if (!d.thread.start("sound detect", [&d] { Ingenic_SoundDetect_Proc(d); })) {
    LOG_E("pthread_create Hi_IVE_MD_Proc error");
    return -1;
  }
  LOG_I("Ingenic_SoundDetect_Proc start OK");
  return 0;
}

int ingenic_audio_detect_stop() {
  detector().thread.stop();
  LOG_I("Ingenic_SoundDetect_Proc stop OK");
  return 0;
}

int Ingenic_Audio_Sensitivity_Set(int level) {
  SoundDetector &d = detector();
  audio_detect_info *info = d.info.load();
  if (info == nullptr || level < 1 || level > 5) {
    LOG_E("unkown sensitivity_level:%d", level);
    return -1;
  }
  // Levels count from 1 and the table from 0: level 3 takes voice_dB[2].
  d.threshold = info->voice_dB[level - 1];
  LOG_I("Ingenic_Audio_Sensitivity_Set sensitivity:%d, voice_dB:%d", level, d.threshold.load());
  return 0;
}

void Ingenic_Set_VoicedB(int level_dB) {
  if (level_dB <= kMaxLevel) detector().level = level_dB;
}

int Ingenic_Audio_DetectCall_Set(ingenic_sound_callback callback) {
  detector().callback = callback;
  return 0;
}
