// Audio output: the speaker devices. What they are sent is appended, at the
// output volume, to the scene's WAV file. As on the board, a channel has a
// buffer of frmNum frames of numPerFrm samples that plays out in real time at
// the device's rate: a frame finding no room in it is refused (NOBLOCK) or
// waits for the room (BLOCK).
#include <imp/imp_audio.h>
#include <imp/imp_log.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "audio_common.h"
#include "audio_scene.h"
#include "device_root.h"
#include "imp_host_audio.h"
#include "wav_file.h"

namespace {

using namespace imp_host;

using Clock = std::chrono::steady_clock;

struct AoDevice : AudioDeviceBase {
  bool chn_enabled = false;
  AudioLevels levels;
  std::string wav;             // host path of the speaker's file
  std::vector<int> frames;     // byte counts of the frames taken
  Clock::time_point empty_at;  // when what the buffer holds has played out
};

struct AudioOut {
  std::mutex mu;
  std::condition_variable changed;  // a channel was disabled: its waits end
  AoDevice dev[kAudioDevices];
};

std::chrono::nanoseconds play_time(const IMPAudioIOAttr &a, int64_t samples) {
  return std::chrono::nanoseconds(samples * 1000000000 / static_cast<int64_t>(a.samplerate));
}

// When the buffer has room for `samples` more: at once, or once enough of
// what it holds has played out.
Clock::time_point room_at(const AoDevice &d, int64_t samples) {
  const int64_t capacity = int64_t{d.attr.frmNum} * d.attr.numPerFrm;
  return d.empty_at - play_time(d.attr, capacity - samples);
}

// Never destroyed: threads of the process may still be inside a call at exit.
AudioOut &ao() {
  static auto *out = new AudioOut;
  return *out;
}

AoDevice *live_channel(int dev, int chn) {
  return audio_chn_ok(dev, chn) && ao().dev[dev].chn_enabled ? &ao().dev[dev] : nullptr;
}

AudioLevels *levels(int dev, int chn) {
  AoDevice *d = live_channel(dev, chn);
  return d != nullptr ? &d->levels : nullptr;
}

}  // namespace

extern "C" int IMP_AO_SetPubAttr(int audioDevId, IMPAudioIOAttr *attr) {
  std::lock_guard lock(ao().mu);
  return audio_set_attr(audio_device(ao().dev, audioDevId), attr, "AO");
}

extern "C" int IMP_AO_GetPubAttr(int audioDevId, IMPAudioIOAttr *attr) {
  std::lock_guard lock(ao().mu);
  return audio_get_attr(audio_device(ao().dev, audioDevId), attr);
}

extern "C" int IMP_AO_Enable(int audioDevId) {
  const std::string wav = camd::root_path(load_audio_scene().speaker_wav);
  std::lock_guard lock(ao().mu);
  AoDevice *d = audio_device(ao().dev, audioDevId);
  if (audio_enable(d, "AO") != 0) return -1;
  d->wav = wav;
  return 0;
}

extern "C" int IMP_AO_Disable(int audioDevId) {
  std::lock_guard lock(ao().mu);
  if (!audio_dev_ok(audioDevId) || !ao().dev[audioDevId].enabled) return -1;
  AoDevice &d = ao().dev[audioDevId];
  d.enabled = false;
  d.chn_enabled = false;
  ao().changed.notify_all();
  return 0;
}

extern "C" int IMP_AO_EnableChn(int audioDevId, int aoChn) {
  std::lock_guard lock(ao().mu);
  if (!audio_chn_ok(audioDevId, aoChn) || !ao().dev[audioDevId].enabled || ao().dev[audioDevId].chn_enabled) {
    IMP_LOG_ERR("AO", "IMP_AO_EnableChn: device %d channel %d: refused\n", audioDevId, aoChn);
    return -1;
  }
  AoDevice &d = ao().dev[audioDevId];
  d.chn_enabled = true;
  d.levels = AudioLevels{};
  d.empty_at = Clock::time_point{};
  return 0;
}

extern "C" int IMP_AO_DisableChn(int audioDevId, int aoChn) {
  std::lock_guard lock(ao().mu);
  AoDevice *d = live_channel(audioDevId, aoChn);
  if (d == nullptr) return -1;
  d->chn_enabled = false;
  ao().changed.notify_all();
  return 0;
}

extern "C" int IMP_AO_SendFrame(int audioDevId, int aoChn, IMPAudioFrame *data, IMPBlock block) {
  std::unique_lock lock(ao().mu);
  AoDevice *d = live_channel(audioDevId, aoChn);
  if (d == nullptr || data == nullptr || data->virAddr == 0 || data->len <= 0 || data->len % 2 != 0 ||
      data->len > d->attr.frmNum * d->attr.numPerFrm * 2) {
    IMP_LOG_ERR("AO", "IMP_AO_SendFrame: device %d channel %d: frame refused\n", audioDevId, aoChn);
    return -1;
  }
  const size_t n = static_cast<size_t>(data->len) / 2;
  // Room in the buffer, or (BLOCK) the wait for it while the channel lives.
  while (Clock::now() < room_at(*d, static_cast<int64_t>(n))) {
    if (block != BLOCK) return -1;
    ao().changed.wait_until(lock, room_at(*d, static_cast<int64_t>(n)));
    d = live_channel(audioDevId, aoChn);
    if (d == nullptr) return -1;
  }
  const auto *in = reinterpret_cast<const int16_t *>(data->virAddr);
  const double factor = d->levels.mute ? 0.0 : audio_volume_factor(d->levels.vol);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = audio_clip16(in[i] * factor);
  if (!append_wav(d->wav, d->attr.samplerate, out.data(), n)) {
    IMP_LOG_ERR("AO", "IMP_AO_SendFrame: %s cannot be written\n", d->wav.c_str());
    return -1;
  }
  d->empty_at = std::max(d->empty_at, Clock::now()) + play_time(d->attr, static_cast<int64_t>(n));
  d->frames.push_back(data->len);
  return 0;
}

extern "C" int IMP_AO_FlushChnBuf(int audioDevId, int aoChn) {
  std::unique_lock lock(ao().mu);
  // Returns once the buffer has played out (or the channel went).
  for (AoDevice *d = live_channel(audioDevId, aoChn); d != nullptr; d = live_channel(audioDevId, aoChn)) {
    if (Clock::now() >= d->empty_at) return 0;
    ao().changed.wait_until(lock, d->empty_at);
  }
  return -1;
}

extern "C" int IMP_AO_SetVol(int audioDevId, int aoChn, int aoVol) {
  std::lock_guard lock(ao().mu);
  return audio_set_vol(levels(audioDevId, aoChn), aoVol);
}

extern "C" int IMP_AO_GetVol(int audioDevId, int aoChn, int *vol) {
  std::lock_guard lock(ao().mu);
  return audio_get_vol(levels(audioDevId, aoChn), vol);
}

extern "C" int IMP_AO_SetVolMute(int audioDevId, int aoChn, int mute) {
  std::lock_guard lock(ao().mu);
  return audio_set_mute(levels(audioDevId, aoChn), mute);
}

extern "C" int IMP_AO_SetGain(int audioDevId, int aoChn, int aoGain) {
  std::lock_guard lock(ao().mu);
  return audio_set_gain(levels(audioDevId, aoChn), aoGain);
}

extern "C" int IMP_AO_GetGain(int audioDevId, int aoChn, int *aoGain) {
  std::lock_guard lock(ao().mu);
  return audio_get_gain(levels(audioDevId, aoChn), aoGain);
}

namespace imp_host {

std::vector<int> speaker_frames(int dev) {
  std::lock_guard lock(ao().mu);
  return audio_dev_ok(dev) ? ao().dev[dev].frames : std::vector<int>{};
}

}  // namespace imp_host
