// Audio input: the microphone devices. Frames are made when they are asked
// for, from the scene's signal and the time passed since the channel was
// enabled, so that they arrive at the pace of a real microphone.
#include <imp/imp_audio.h>
#include <imp/imp_log.h>
#include <imp/imp_system.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_common.h"
#include "audio_scene.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace imp_host;

constexpr int kMaxDepth = 50;

// A channel is shut down by assigning a fresh AiChannel, so a new field is reset without further
// code. Whatever must outlive IMP_AI_DisableChn has to be copied across there.
struct AiChannel {
  bool enabled = false;
  IMPAudioIChnParam param{kMaxDepth, 0};
  bool param_set = false;
  AudioLevels levels;
  bool aec = false;
  Clock::time_point t0;
  int64_t next = 0;  // the oldest frame not yet handed out
  std::unique_ptr<MicSignal> signal;
  // The key is the address given out as virAddr, which is all that a release needs to find its
  // frame.
  std::map<uintptr_t, std::vector<int16_t>> held;  // frames handed out, by address
};

struct AiDevice : AudioDeviceBase {
  AiChannel chn;
};

struct AudioIn {
  std::mutex mu;
  std::condition_variable cv;  // a channel was disabled
  AiDevice dev[kAudioDevices];
};

// Never destroyed: threads of the process may still be inside a call at exit.
AudioIn &ai() {
  static auto *in = new AudioIn;
  return *in;
}

// Frames complete at t since the channel was enabled.
int64_t frames_done(const AiDevice &d, Clock::time_point t) {
  // The division rounds down, so a frame counts only once its last sample is due. At 16000 Hz with
  // 640 samples a frame, 100000 us give 2.5, so 2 frames are done.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - d.chn.t0).count();
  return us * d.attr.samplerate / (int64_t{d.attr.numPerFrm} * 1000000);
}

Clock::time_point frame_end(const AiDevice &d, int64_t n) {
  // Frame n ends after n + 1 frames of samples. The time is rounded up to a whole microsecond so
  // that frames_done counts frame n at that instant; rounded down, a poll could succeed and the
  // get after it find nothing. At 44100 Hz with 1024 samples, frame 0 ends at 23220 us, since at
  // 23219 us it is still short.
  const int64_t samples = (n + 1) * d.attr.numPerFrm;
  return d.chn.t0 + std::chrono::microseconds((samples * 1000000 + d.attr.samplerate - 1) / d.attr.samplerate);
}

// The device of a valid pair whose channel is enabled, or nullptr (the
// caller reports it: a capture loop on a channel that is down asks often).
AiDevice *live_channel(int dev, int chn) {
  // The mutex must be held for the call and for as long as the result is used, since another
  // thread may disable the channel.
  return audio_chn_ok(dev, chn) && ai().dev[dev].chn.enabled ? &ai().dev[dev] : nullptr;
}

// Levels can be reached only while the channel is enabled, and start from their defaults each time
// it is.
AudioLevels *levels(int dev, int chn) {
  AiDevice *d = live_channel(dev, chn);
  return d != nullptr ? &d->chn.levels : nullptr;
}

}  // namespace

extern "C" int IMP_AI_SetPubAttr(int audioDevId, IMPAudioIOAttr *attr) {
  std::lock_guard lock(ai().mu);
  return audio_set_attr(audio_device(ai().dev, audioDevId), attr, "AI");
}

extern "C" int IMP_AI_GetPubAttr(int audioDevId, IMPAudioIOAttr *attr) {
  std::lock_guard lock(ai().mu);
  return audio_get_attr(audio_device(ai().dev, audioDevId), attr);
}

extern "C" int IMP_AI_Enable(int audioDevId) {
  std::lock_guard lock(ai().mu);
  return audio_enable(audio_device(ai().dev, audioDevId), "AI");
}

extern "C" int IMP_AI_Disable(int audioDevId) {
  std::lock_guard lock(ai().mu);
  if (!audio_dev_ok(audioDevId) || !ai().dev[audioDevId].enabled) return -1;
  AiDevice &d = ai().dev[audioDevId];
  // Frees the frames not yet released, so their addresses are invalid from here on, and forgets
  // levels and channel parameters. The device's attributes stay, so it can be enabled again
  // without setting them.
  d.chn = AiChannel{};
  d.enabled = false;
  ai().cv.notify_all();
  return 0;
}

extern "C" int IMP_AI_SetChnParam(int audioDevId, int aiChn, IMPAudioIChnParam *chnParam) {
  std::lock_guard lock(ai().mu);
  // Parameters are taken only between enabling the device and enabling its channel, with a depth
  // of 1 to 50.
  if (!audio_chn_ok(audioDevId, aiChn) || chnParam == nullptr || !ai().dev[audioDevId].enabled ||
      ai().dev[audioDevId].chn.enabled || chnParam->usrFrmDepth < 1 || chnParam->usrFrmDepth > kMaxDepth) {
    IMP_LOG_ERR("AI", "IMP_AI_SetChnParam: device %d channel %d: refused\n", audioDevId, aiChn);
    return -1;
  }
  ai().dev[audioDevId].chn.param = *chnParam;
  ai().dev[audioDevId].chn.param_set = true;
  return 0;
}

extern "C" int IMP_AI_GetChnParam(int audioDevId, int aiChn, IMPAudioIChnParam *chnParam) {
  std::lock_guard lock(ai().mu);
  // Parameters can be read only after they were set; the default depth is in force but not
  // reported.
  if (!audio_chn_ok(audioDevId, aiChn) || chnParam == nullptr || !ai().dev[audioDevId].chn.param_set) return -1;
  *chnParam = ai().dev[audioDevId].chn.param;
  return 0;
}

extern "C" int IMP_AI_EnableChn(int audioDevId, int aiChn) {
  // The scene is read before the lock: it may read a file.
  const AudioScene scene = load_audio_scene();
  std::lock_guard lock(ai().mu);
  if (!audio_chn_ok(audioDevId, aiChn) || !ai().dev[audioDevId].enabled || ai().dev[audioDevId].chn.enabled) {
    IMP_LOG_ERR("AI", "IMP_AI_EnableChn: device %d channel %d: refused\n", audioDevId, aiChn);
    return -1;
  }
  AiDevice &d = ai().dev[audioDevId];
  d.chn.signal = std::make_unique<MicSignal>(scene, d.attr.samplerate);
  // Time starts after the signal is built, so that reading and resampling a WAV file does not
  // count as recorded time.
  d.chn.t0 = Clock::now();
  d.chn.next = 0;
  d.chn.enabled = true;
  return 0;
}

extern "C" int IMP_AI_DisableChn(int audioDevId, int aiChn) {
  std::lock_guard lock(ai().mu);
  if (!audio_chn_ok(audioDevId, aiChn) || !ai().dev[audioDevId].chn.enabled) return -1;
  AiChannel &c = ai().dev[audioDevId].chn;
  // The parameters survive a disabled channel; levels, the aec flag and frames not released do
  // not.
  const IMPAudioIChnParam param = c.param;
  const bool param_set = c.param_set;
  c = AiChannel{};
  c.param = param;
  c.param_set = param_set;
  ai().cv.notify_all();
  return 0;
}

extern "C" int IMP_AI_PollingFrame(int audioDevId, int aiChn, unsigned int timeout_ms) {
  std::unique_lock lock(ai().mu);
  AiDevice *d = live_channel(audioDevId, aiChn);
  if (d == nullptr) return -1;
  const Clock::time_point ready = frame_end(*d, d->chn.next);
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The wait gives up the lock, so the channel may be disabled and enabled again meanwhile. A
  // changed t0 shows that, and ready would then belong to the old run. d itself stays valid
  // because the devices are never destroyed.
  const Clock::time_point t0 = d->chn.t0;
  // Ends early when the channel goes away (or is enabled afresh) meanwhile.
  ai().cv.wait_until(lock, std::min(ready, limit), [&] { return !d->chn.enabled || d->chn.t0 != t0; });
  // Reaching the limit before the frame is complete gives -1, so a timeout of 0 merely asks
  // whether a frame is ready.
  return d->chn.enabled && d->chn.t0 == t0 && Clock::now() >= ready ? 0 : -1;
}

extern "C" int IMP_AI_GetFrame(int audioDevId, int aiChn, IMPAudioFrame *frm, IMPBlock block) {
  if (frm == nullptr) return -1;
  // The largest timeout, about 49 days, serves as a wait without end. The poll must come before
  // the lock below, because it locks the same mutex, which is not recursive.
  if (block == BLOCK && IMP_AI_PollingFrame(audioDevId, aiChn, 0xFFFFFFFFu) != 0) return -1;
  std::lock_guard lock(ai().mu);
  // The lock was free since the poll, so the channel and the frame count are checked again:
  // another thread may have disabled the channel or taken the frame.
  AiDevice *d = live_channel(audioDevId, aiChn);
  if (d == nullptr) return -1;
  AiChannel &c = d->chn;
  const Clock::time_point now = Clock::now();
  // done is a count and next an index, so a frame is ready when done is greater. With a depth of
  // 3, 10 frames done and next at 2, next moves to 7 below and frames 2 to 6 are skipped.
  const int64_t done = frames_done(*d, now);
  if (done <= c.next) return -1;
  // Frames still held by the caller use up the depth; at the limit the call fails and next stays
  // where it is.
  if (static_cast<int>(c.held.size()) >= c.param.usrFrmDepth) {
    IMP_LOG_ERR("AI", "IMP_AI_GetFrame: %zu frames not released\n", c.held.size());
    return -1;
  }
  // Frames the caller did not take in time are gone.
  if (done - c.next > c.param.usrFrmDepth) c.next = done - c.param.usrFrmDepth;
  const int n = d->attr.numPerFrm;
  std::vector<int16_t> pcm(static_cast<size_t>(n));
  // The two factors multiply, so their decibels add: gain 14 is +3 dB and volume 54 is -3 dB,
  // which together leave the level unchanged.
  const double factor = c.levels.mute ? 0.0 : audio_gain_factor(c.levels.gain) * audio_volume_factor(c.levels.vol);
  for (int i = 0; i < n; ++i) pcm[static_cast<size_t>(i)] = audio_clip16(c.signal->at(c.next * n + i) * factor);
  // The time since the frame was complete. Taken off the system time below, it stamps the frame
  // with its end, however late it is fetched.
  const auto age = std::chrono::duration_cast<std::chrono::microseconds>(now - frame_end(*d, c.next)).count();

  *frm = IMPAudioFrame{};
  frm->bitwidth = AUDIO_BIT_WIDTH_16;
  frm->soundmode = AUDIO_SOUND_MODE_MONO;
  frm->virAddr = reinterpret_cast<uintptr_t>(pcm.data());
  frm->timeStamp = static_cast<int64_t>(IMP_System_GetTimeStamp()) - age;
  frm->seq = static_cast<int>(c.next);
  frm->len = n * 2;
  c.held.emplace(frm->virAddr, std::move(pcm));  // the vector's buffer keeps its address
  ++c.next;
  return 0;
}

extern "C" int IMP_AI_ReleaseFrame(int audioDevId, int aiChn, IMPAudioFrame *frm) {
  std::lock_guard lock(ai().mu);
  AiDevice *d = live_channel(audioDevId, aiChn);
  // Erasing the entry frees the samples. An address that is not held, such as one released before,
  // gives -1.
  if (d == nullptr || frm == nullptr || d->chn.held.erase(frm->virAddr) != 1) return -1;
  return 0;
}

extern "C" int IMP_AI_EnableAec(int aiDevId, int aiChn, int aoDevId, int aoChn) {
  std::lock_guard lock(ai().mu);
  AiDevice *d = live_channel(aiDevId, aiChn);
  if (d == nullptr || !audio_chn_ok(aoDevId, aoChn)) return -1;
  d->chn.aec = true;
  return 0;
}

extern "C" int IMP_AI_DisableAec(int aiDevId, int aiChn) {
  std::lock_guard lock(ai().mu);
  if (!audio_chn_ok(aiDevId, aiChn)) return -1;
  ai().dev[aiDevId].chn.aec = false;
  return 0;
}

extern "C" int IMP_AI_SetVol(int audioDevId, int aiChn, int aiVol) {
  std::lock_guard lock(ai().mu);
  return audio_set_vol(levels(audioDevId, aiChn), aiVol);
}

extern "C" int IMP_AI_GetVol(int audioDevId, int aiChn, int *vol) {
  std::lock_guard lock(ai().mu);
  return audio_get_vol(levels(audioDevId, aiChn), vol);
}

extern "C" int IMP_AI_SetVolMute(int audioDevId, int aiChn, int mute) {
  std::lock_guard lock(ai().mu);
  return audio_set_mute(levels(audioDevId, aiChn), mute);
}

extern "C" int IMP_AI_SetGain(int audioDevId, int aiChn, int aiGain) {
  std::lock_guard lock(ai().mu);
  return audio_set_gain(levels(audioDevId, aiChn), aiGain);
}

extern "C" int IMP_AI_GetGain(int audioDevId, int aiChn, int *aiGain) {
  std::lock_guard lock(ai().mu);
  return audio_get_gain(levels(audioDevId, aiChn), aiGain);
}
