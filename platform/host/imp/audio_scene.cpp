/*
 * Turns the scene's text into an AudioScene and computes the microphone's samples from it.
 * load_audio_scene reads the file and passes its text to parse_audio_scene, which leaves burst
 * lines to parse_burst. MicSignal keeps a copy of the scene and either loops a WAV file or adds up
 * tone and bursts; a sample depends only on its index, so samples can be asked for in any order.
 */
#include "audio_scene.h"

#include <imp/imp_log.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "device_root.h"
#include "host_conf.h"
#include "wav_file.h"

namespace imp_host {

namespace {

// out is written only when the whole line is good.
bool parse_burst(std::string_view text, AudioBurst &out) {
  std::istringstream in{std::string(text)};
  AudioBurst b;
  b.hz = -1;  // the file's burst_hz and burst_level unless the line names its own
  b.level = -1;
  if (!(in >> b.start_s >> b.length_s) || b.start_s < 0 || b.length_s <= 0) return false;
  double hz = 0;
  double level = 0;
  // Frequency and peak are optional, but a peak needs a frequency before it. "6 0.5 440" reads to
  // the end and passes; "6 0.5 x" stops at the x and is refused below.
  if (in >> hz) {
    if (hz <= 0) return false;
    b.hz = hz;
    if (in >> level) {
      if (level < 0) return false;
      b.level = level;
    }
  }
  // Whatever stopped the reading must be the end of the line.
  if (!in.eof()) return false;
  out = b;
  return true;
}

}  // namespace

AudioScene parse_audio_scene(const std::string &text, int *errors) {
  AudioScene s;
  const int bad = camd::host::for_each_setting(text, [&s](std::string_view key, std::string_view value) {
    using camd::host::parse_number;
    if (key == "mic_wav") s.mic_wav = value;
    else if (key == "speaker_wav") s.speaker_wav = value;
    else if (key == "tone_hz") return parse_number(value, s.tone_hz) && s.tone_hz > 0;
    else if (key == "tone_level") return parse_number(value, s.tone_level) && s.tone_level >= 0;
    else if (key == "burst_hz") return parse_number(value, s.burst_hz) && s.burst_hz > 0;
    else if (key == "burst_level") return parse_number(value, s.burst_level) && s.burst_level >= 0;
    else if (key == "burst") {
      AudioBurst b;
      if (!parse_burst(value, b)) return false;
      s.bursts.push_back(b);
    } else {
      return false;
    }
    return !value.empty();
  });
  // A burst line without its own frequency or peak takes the file's.
  for (AudioBurst &b : s.bursts) {
    // Filled in after the last line, so burst_hz and burst_level may stand below the bursts they
    // apply to.
    if (b.hz < 0) b.hz = s.burst_hz;
    if (b.level < 0) b.level = s.burst_level;
  }
  if (errors != nullptr) *errors = bad;
  return s;
}

AudioScene load_audio_scene() {
  int errors = 0;
  AudioScene s = parse_audio_scene(camd::host::read_root_file(kAudioSceneFile), &errors);
  if (errors > 0) IMP_LOG_ERR("AudioScene", "%s: %d bad line(s) ignored\n", kAudioSceneFile, errors);
  return s;
}

MicSignal::MicSignal(const AudioScene &scene, int rate) : scene_(scene), rate_(rate) {
  if (scene.mic_wav.empty()) return;
  WavData wav;
  std::string why;
  if (!read_wav(camd::root_path(scene.mic_wav), wav, &why)) {
    IMP_LOG_ERR("AudioScene", "microphone file %s: %s; the microphone hears nothing\n", scene.mic_wav.c_str(),
                why.c_str());
    // Set even without samples, so that at() gives silence instead of the generated tone.
    use_wav_ = true;
    return;
  }
  wav_ = resample(wav, rate);
  use_wav_ = true;
}

double MicSignal::at(int64_t n) const {
  if (use_wav_) return wav_.empty() ? 0.0 : wav_[static_cast<size_t>(n % static_cast<int64_t>(wav_.size()))];
  const double two_pi = 2 * std::numbers::pi;
  double v = scene_.tone_level * std::sin(two_pi * scene_.tone_hz * static_cast<double>(n) / rate_);
  for (const AudioBurst &b : scene_.bursts) {
    // The burst covers first up to, but not including, first + count: at 16000 Hz, 2.5 s for 1.0 s
    // is samples 40000 to 55999.
    const auto first = static_cast<int64_t>(std::llround(b.start_s * rate_));
    const auto count = static_cast<int64_t>(std::llround(b.length_s * rate_));
    if (n >= first && n < first + count) v += b.level * std::sin(two_pi * b.hz * static_cast<double>(n - first) / rate_);
  }
  return v;
}

}  // namespace imp_host
