// The camera's audio end to end, in camd as a whole (camd_tap: camd with a
// subscriber on the alarm bus and on the camera's stream fan-out): a loud
// burst scripted into the microphone's scene raises one sound alarm per
// sustain period and no alarm outside it; "AUDIO_MAIN" carries frames that
// ffmpeg decodes, as A-law or mu-law, to the scene's signal; the sound file
// the system module queues at its start lands in the speaker's WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_scene.h"
#include "camd_process.h"
#include "camd_tap_files.h"
#include "camera_param.h"
#include "camera_test_support.h"
#include "fake_board.h"
#include "g711.h"
#include "wav_file.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 8000;
constexpr int kFrame = 320;  // samples of 40 ms
// The scene: a quiet 300 Hz tone, and a loud 1000 Hz one from 5 s for 6 s.
constexpr double kToneLevel = 40;
constexpr double kBurstStart = 5, kBurstLength = 6, kBurstLevel = 8000;
// Microphone volume 80 (+10 dB) and gain 4 (-12 dB).
const double kMicFactor = std::pow(10.0, -2.0 / 20);

// Sample n of the microphone as the scene and the level settings make it.
int16_t mic_sample(int64_t n) {
  const double two_pi = 2 * std::numbers::pi;
  double v = kToneLevel * std::sin(two_pi * 300 * n / kRate);
  const auto first = int64_t(kBurstStart * kRate);
  if (n >= first && n < first + int64_t(kBurstLength * kRate)) v += kBurstLevel * std::sin(two_pi * 1000 * (n - first) / kRate);
  v = std::round(v * kMicFactor);
  return int16_t(std::clamp(v, -32768.0, 32767.0));
}

struct IndexLine {
  uint32_t frame_no;
  uint64_t pts;
  uint32_t len;
  int type;
  int64_t utc_ms;
};

struct Alarm {
  int type;
  int64_t time;
  int value;
};

class AudioEndToEnd : public RootTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    root.write("/mnt/config/json/app.json", R"({"capset":{"camera_capset":{"ai_capset":{"soundDet":1}}}})");
    auto p = std::make_unique<camera_param>(small_camera_param(root));
    p->aenc_info.type = GetParam();
    p->aenc_info.samplerate = kRate;
    p->aenc_info.volume = 80;
    p->aenc_info.max_gain = 4;
    p->adec_info.samplerate = kRate;
    p->adec_info.volume = 60;
    p->camera_ability.sound_det = 1;
    p->audio_detect_info.enable = 1;
    p->audio_detect_info.sustain = 3;
    p->audio_detect_info.sensitivity = 3;
    ASSERT_EQ(camera_param_save(p.get()), 0);
    std::ostringstream scene;
    scene << "tone_hz = 300\ntone_level = " << kToneLevel << "\nburst = " << kBurstStart << ' ' << kBurstLength
          << " 1000 " << kBurstLevel << "\n";
    root.write(imp_host::kAudioSceneFile, scene.str());
    // A new upgrade version: the system module's start queues the upgrade
    // sound (ten frames of A-law).
    std::ofstream(root.host("/var/lib/factory_tool/fw_env"), std::ios::app) << "sdupdatever=E2E.001\n";
    for (size_t i = 0; i < sound_.size(); ++i) sound_[i] = uint8_t(i * 13 + 5);
    root.write("/opt/ipnc/aac/tf_upgrade.aac", std::string(sound_.begin(), sound_.end()));
  }

  std::vector<IndexLine> index() const {
    std::vector<IndexLine> out;
    std::istringstream in(root.read(kTapAudioIndex));
    IndexLine l{};
    while (in >> l.frame_no >> l.pts >> l.len >> l.type >> l.utc_ms) out.push_back(l);
    return out;
  }
  std::vector<Alarm> alarms() const {
    std::vector<Alarm> out;
    std::istringstream in(root.read(kTapAlarms));
    Alarm a{};
    while (in >> a.type >> a.time >> a.value) out.push_back(a);
    return out;
  }

  std::vector<uint8_t> sound_ = std::vector<uint8_t>(10 * 320);
};

TEST_P(AudioEndToEnd, BurstAlarmsFramesDecodeAndSoundPlays) {
  const int type = GetParam();
  CamdProcess camd(root.host("/tmp/camd.out"), CamdProcess::own_namespace(), "camd_tap");
  ASSERT_TRUE(wait_until([&] { return camd.running_camd() || camd.ended(nullptr); }, 10s)) << root.read("/tmp/camd.out");
  if (camd.no_namespace()) GTEST_SKIP() << "no network namespace can be made here: " << root.read("/tmp/camd.out");
  ASSERT_TRUE(wait_until([&] { return root.exists(kTapReady) || camd.ended(nullptr); }, 20s))
      << root.read("/tmp/camd.out");
  // Until the microphone's clock is past the burst and two more seconds.
  const uint32_t past = uint32_t((kBurstStart + kBurstLength + 2) * kRate / kFrame);
  ASSERT_TRUE(wait_until([&] { auto i = index(); return !i.empty() && i.back().frame_no >= past; }, 60s))
      << root.read("/tmp/camd.out");
  // One more check of the detector after the last frame looked at.
  std::this_thread::sleep_for(1500ms);
  const std::vector<IndexLine> frames = index();
  const std::vector<Alarm> sounds = alarms();
  ASSERT_FALSE(camd.ended(nullptr)) << root.read("/tmp/camd.out");

  // Frames: the codec's type, 320 bytes, 40 ms apart.
  ASSERT_GT(frames.size(), 10u);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].type, type);
    EXPECT_EQ(frames[i].len, 320u);
    EXPECT_EQ(frames[i].pts, frames[i - 1].pts + 40);
    EXPECT_GT(frames[i].frame_no, frames[i - 1].frame_no);
  }

  // ffmpeg decodes the payloads to the microphone's samples.
  const std::string raw = root.host(kTapAudio);
  const std::string pcm = root.host("/tmp/decoded.s16");
  const std::string cmd = std::string("ffmpeg -loglevel error -y -f ") + (type == 19 ? "alaw" : "mulaw") +
                          " -ar 8000 -ac 1 -i '" + raw + "' -f s16le -acodec pcm_s16le '" + pcm + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(pcm, std::ios::binary);
  std::vector<int16_t> decoded;
  for (int16_t s; in.read(reinterpret_cast<char *>(&s), 2);) decoded.push_back(s);
  ASSERT_GE(decoded.size(), frames.size() * kFrame);
  int wrong = 0;
  size_t at = 0;
  for (const IndexLine &f : frames) {
    for (int k = 0; k < kFrame; ++k, ++at) {
      const int want = mic_sample(int64_t(f.frame_no) * kFrame + k);
      // Within the quantisation of the law at that magnitude.
      if (std::abs(decoded[at] - want) > 16 + std::abs(want) / 16 && ++wrong <= 5)
        ADD_FAILURE() << "frame " << f.frame_no << " sample " << k << ": " << decoded[at] << " for " << want;
    }
  }
  EXPECT_EQ(wrong, 0);

  // Alarms: sound only, during the burst (give or take the detector's
  // second), at least two seconds apart, carrying the sustain time.
  int64_t enabled_ms = INT64_MAX;  // when the microphone's clock started
  for (const IndexLine &f : frames) enabled_ms = std::min(enabled_ms, f.utc_ms - int64_t(f.frame_no + 1) * 40);
  const int64_t from = (enabled_ms + int64_t(kBurstStart * 1000)) / 1000 - 1;
  const int64_t to = (enabled_ms + int64_t((kBurstStart + kBurstLength) * 1000)) / 1000 + 2;
  ASSERT_GE(sounds.size(), 2u) << root.read(kTapAlarms);
  EXPECT_LE(sounds.size(), 4u) << root.read(kTapAlarms);
  for (size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_EQ(sounds[i].type, 4);
    EXPECT_EQ(sounds[i].value, 3);
    EXPECT_GE(sounds[i].time, from) << "alarm before the burst";
    EXPECT_LE(sounds[i].time, to) << "alarm after the burst";
    if (i > 0) {
      EXPECT_GE(sounds[i].time - sounds[i - 1].time, 2) << i;
    }
  }

  // The upgrade sound, every whole frame, at the speaker's unity volume.
  std::vector<int16_t> want;
  for (uint8_t c : sound_) want.push_back(g711_alaw_decode(c));
  imp_host::WavData wav;
  std::string why;
  ASSERT_TRUE(imp_host::read_wav(root.host(imp_host::kDefaultSpeakerWav), wav, &why)) << why;
  EXPECT_EQ(wav.rate, kRate);
  EXPECT_EQ(wav.samples, want);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioEndToEnd, ::testing::Values(19, 20),
                         [](const auto &info) { return info.param == 19 ? "Alaw" : "Ulaw"; });

}  // namespace
}  // namespace camd::test
