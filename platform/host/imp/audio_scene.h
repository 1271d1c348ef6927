#pragma once
// What the host's microphone hears and where its speaker plays: the scene of
// "/etc/imp/audio.conf" in the device root ("key = value" lines, '#' comments):
//
//   mic_wav = /mnt/sd/voice.wav   a WAV file (16-bit PCM) as the microphone,
//                                 played in a loop; replaces the signal below
//   tone_hz = 200                 the quiet background: a tone of this
//   tone_level = 10               frequency and peak (16-bit sample units)
//   burst_hz = 1000               loud bursts: a tone of this frequency
//   burst_level = 8000            and peak,
//   burst = 2.5 1.0               from 2.5 s for 1.0 s after the input channel
//   burst = 6 0.5 440 20000       was enabled; a line may name its own
//                                 frequency and peak; any number of lines
//   speaker_wav = /tmp/spk.wav    where the speaker's WAV file goes
//                                 (default /var/lib/imp/speaker.wav)
//
// Burst and tone add up; each burst starts at phase 0. Bad lines are reported
// on the SDK log and ignored.
#include <cstdint>
#include <string>
#include <vector>

namespace imp_host {

inline constexpr const char *kAudioSceneFile = "/etc/imp/audio.conf";
inline constexpr const char *kDefaultSpeakerWav = "/var/lib/imp/speaker.wav";

struct AudioBurst {
  double start_s = 0;
  double length_s = 0;
  double hz = 0;
  double level = 0;
};

struct AudioScene {
  std::string mic_wav;  // camera path; empty: the generated signal
  double tone_hz = 200;
  double tone_level = 10;
  double burst_hz = 1000;
  double burst_level = 8000;
  std::vector<AudioBurst> bursts;
  std::string speaker_wav = kDefaultSpeakerWav;
};

// Parses scene text; bad lines are counted into *errors (optional).
AudioScene parse_audio_scene(const std::string &text, int *errors = nullptr);
// The scene of the device root (defaults when the file is missing).
AudioScene load_audio_scene();

// The microphone's samples at one sample rate, before gain and volume.
class MicSignal {
 public:
  MicSignal(const AudioScene &scene, int rate);
  // Sample n since the channel was enabled (not rounded, not clipped).
  double at(int64_t n) const;

 private:
  AudioScene scene_;
  int rate_;
  std::vector<int16_t> wav_;  // the file's samples at rate_, when one is used
  bool use_wav_ = false;
};

}  // namespace imp_host
