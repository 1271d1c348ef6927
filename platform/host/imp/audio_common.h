#pragma once
// What the host's input and output devices share: device numbers, the
// checks of their attributes, and their level settings as factors.
#include <imp/imp_audio.h>

#include <cmath>
#include <cstdint>

namespace imp_host {

// Volume: -30..120, 60 leaves the level as it is, each step is 0.5 dB, -30
// silences.
inline constexpr int kAudioVolMin = -30;
inline constexpr int kAudioVolMax = 120;
inline constexpr int kAudioVolUnity = 60;
// Analog gain: 0..31, 1.5 dB a step from -18 dB, so 12 is 0 dB.
inline constexpr int kAudioGainMin = 0;
inline constexpr int kAudioGainMax = 31;
inline constexpr int kAudioGainUnity = 12;

inline double audio_volume_factor(int vol) {
  return vol <= kAudioVolMin ? 0.0 : std::pow(10.0, (vol - kAudioVolUnity) * 0.5 / 20.0);
}

inline double audio_gain_factor(int gain) { return std::pow(10.0, (gain - kAudioGainUnity) * 1.5 / 20.0); }

// Rounded and clipped to 16 bits.
inline int16_t audio_clip16(double v) {
  const double r = std::round(v);
  return static_cast<int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

inline constexpr int kAudioDevices = 2;  // devices 0 and 1, each with channel 0

inline bool audio_dev_ok(int dev) { return dev >= 0 && dev < kAudioDevices; }
inline bool audio_chn_ok(int dev, int chn) { return audio_dev_ok(dev) && chn == 0; }

// 16-bit mono, one channel, a known rate, 2..50 frames of up to a second.
inline bool audio_attr_ok(const IMPAudioIOAttr &a) {
  switch (static_cast<int>(a.samplerate)) {
    case 8000: case 16000: case 24000: case 32000: case 44100: case 48000: case 96000: break;
    default: return false;
  }
  return a.bitwidth == AUDIO_BIT_WIDTH_16 && a.soundmode == AUDIO_SOUND_MODE_MONO && a.frmNum >= 2 &&
         a.frmNum <= 50 && a.numPerFrm >= 1 && a.numPerFrm <= static_cast<int>(a.samplerate) && a.chnCnt == 1;
}

// What every audio device has: its attributes and whether it is enabled.
struct AudioDeviceBase {
  bool attr_set = false;
  IMPAudioIOAttr attr{};
  bool enabled = false;
};

// The device of a valid number, or nullptr.
template <typename Device>
Device *audio_device(Device (&devices)[kAudioDevices], int dev) {
  return audio_dev_ok(dev) ? &devices[dev] : nullptr;
}

// The level settings of a channel. The setters take a value in range, the
// getters read it; 0, or -1 for no channel (nullptr) or a value out of range.
struct AudioLevels {
  int vol = kAudioVolUnity;
  int gain = kAudioGainUnity;
  bool mute = false;
};
int audio_set_vol(AudioLevels *l, int vol);
int audio_get_vol(const AudioLevels *l, int *vol);
int audio_set_gain(AudioLevels *l, int gain);
int audio_get_gain(const AudioLevels *l, int *gain);
int audio_set_mute(AudioLevels *l, int mute);

// The steps both kinds of device share, under the caller's lock; kind is
// "AI" or "AO" for the SDK log. Attributes are taken while the device is
// not enabled; a device is enabled once it has them. 0 / -1.
int audio_set_attr(AudioDeviceBase *d, const IMPAudioIOAttr *attr, const char *kind);
int audio_get_attr(const AudioDeviceBase *d, IMPAudioIOAttr *attr);
int audio_enable(AudioDeviceBase *d, const char *kind);

}  // namespace imp_host
