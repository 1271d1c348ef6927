// The media stand-in's audio devices: the microphone hears the scene of the
// device root at the pace of a real one, with its level settings applied;
// the speaker appends what it is sent to a WAV file.
#include <imp/imp_audio.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "audio_scene.h"
#include "imp_host_audio.h"
#include "temp_root.h"
#include "wav_file.h"

namespace imp_host {
namespace {

using namespace std::chrono_literals;
using camd::test::RootTest;

constexpr int kMic = 1;

IMPAudioIOAttr attr(int rate, int per_frame) {
  IMPAudioIOAttr a{};
  a.samplerate = static_cast<IMPAudioSampleRate>(rate);
  a.bitwidth = AUDIO_BIT_WIDTH_16;
  a.soundmode = AUDIO_SOUND_MODE_MONO;
  a.frmNum = 20;
  a.numPerFrm = per_frame;
  a.chnCnt = 1;
  return a;
}

// The microphone brought up at rate with frames of per_frame samples, kept
// depth deep, at unity gain and volume.
void mic_up(int rate, int per_frame, int depth) {
  IMPAudioIOAttr a = attr(rate, per_frame);
  ASSERT_EQ(IMP_AI_SetPubAttr(kMic, &a), 0);
  ASSERT_EQ(IMP_AI_Enable(kMic), 0);
  IMPAudioIChnParam p{depth, 0};
  ASSERT_EQ(IMP_AI_SetChnParam(kMic, 0, &p), 0);
  ASSERT_EQ(IMP_AI_EnableChn(kMic, 0), 0);
  ASSERT_EQ(IMP_AI_SetVol(kMic, 0, 60), 0);
  ASSERT_EQ(IMP_AI_SetGain(kMic, 0, 12), 0);
}

void mic_down() {
  EXPECT_EQ(IMP_AI_DisableChn(kMic, 0), 0);
  EXPECT_EQ(IMP_AI_Disable(kMic), 0);
}

struct Frame {
  int seq;
  std::vector<int16_t> pcm;
};

Frame take() {
  IMPAudioFrame f{};
  Frame out{-1, {}};
  EXPECT_EQ(IMP_AI_PollingFrame(kMic, 0, 5000), 0);
  if (IMP_AI_GetFrame(kMic, 0, &f, BLOCK) != 0) return out;
  const auto *p = reinterpret_cast<const int16_t *>(f.virAddr);
  out = {f.seq, std::vector<int16_t>(p, p + f.len / 2)};
  EXPECT_EQ(IMP_AI_ReleaseFrame(kMic, 0, &f), 0);
  return out;
}

int peak(const std::vector<int16_t> &pcm) {
  int p = 0;
  for (int16_t s : pcm) p = std::max(p, std::abs(int{s}));
  return p;
}

TEST(AudioScene, ParsesItsKeysAndCountsBadLines) {
  int errors = 0;
  AudioScene s = parse_audio_scene(
      "# a scene\n"
      "tone_hz = 300\n tone_level=4\n"
      "burst = 1.5 0.5\n"
      "burst = 3 1 440\n"
      "burst = 5 1 880 123\n"
      "burst_hz = 2000\nburst_level = 9000\n"
      "speaker_wav = /tmp/out.wav\n"
      "burst = -1 1\nburst = 1 0\nburst = 1 1 x\nburst = 1 1 440 5 6\n"
      "tone_hz = abc\nvolume = 3\nno equals sign\n",
      &errors);
  EXPECT_EQ(errors, 7);
  EXPECT_EQ(s.tone_hz, 300);
  EXPECT_EQ(s.tone_level, 4);
  EXPECT_EQ(s.speaker_wav, "/tmp/out.wav");
  ASSERT_EQ(s.bursts.size(), 3u);
  // A burst line without its own frequency or peak takes the file's, also
  // when those come later in the file.
  EXPECT_EQ(s.bursts[0].hz, 2000);
  EXPECT_EQ(s.bursts[0].level, 9000);
  EXPECT_EQ(s.bursts[1].hz, 440);
  EXPECT_EQ(s.bursts[1].level, 9000);
  EXPECT_EQ(s.bursts[2].start_s, 5);
  EXPECT_EQ(s.bursts[2].level, 123);
  EXPECT_EQ(parse_audio_scene("").speaker_wav, kDefaultSpeakerWav);
}

class ImpAudio : public RootTest {};

// A burst scripted from 0.2 s for 0.2 s at 8000 Hz covers samples 1600 to
// 3199: frames 5 to 9 of 320 samples, and nothing else.
TEST_F(ImpAudio, MicrophoneHearsTheScriptedBurstInItsFrames) {
  root.write(kAudioSceneFile, "tone_level = 0\nburst = 0.2 0.2 1000 10000\n");
  mic_up(8000, 320, 50);
  for (int n = 0; n < 12; ++n) {
    const Frame f = take();
    ASSERT_EQ(f.seq, n);
    ASSERT_EQ(f.pcm.size(), 320u);
    for (int i = 0; i < 320; ++i) {
      const int at = n * 320 + i;
      const bool loud = at >= 1600 && at < 3200;
      const double want = loud ? 10000 * std::sin(2 * std::numbers::pi * 1000 * (at - 1600) / 8000.0) : 0.0;
      ASSERT_EQ(f.pcm[size_t(i)], int16_t(std::lround(want))) << "sample " << at;
    }
  }
  mic_down();
}

TEST_F(ImpAudio, FramesNotTakenInTimeAreDropped) {
  root.write(kAudioSceneFile, "tone_level = 100\n");
  mic_up(8000, 320, 2);
  // Six frame lengths pass: only the newest two are kept.
  std::this_thread::sleep_for(240ms);
  const Frame first = take();
  EXPECT_GE(first.seq, 4);
  EXPECT_EQ(take().seq, first.seq + 1);
  mic_down();
}

TEST_F(ImpAudio, LevelSettingsScaleWhatTheMicrophoneHears) {
  root.write(kAudioSceneFile, "tone_hz = 1000\ntone_level = 1000\n");
  struct Case {
    int vol, gain, mute;
    double factor;
  };
  // Volume 0.5 dB a step from 60, gain 1.5 dB a step from 12, -30 silent.
  const Case cases[] = {
      {60, 12, 0, 1.0}, {80, 12, 0, 3.1623}, {40, 12, 0, 0.3162}, {60, 4, 0, 0.2512},
      {80, 4, 0, 0.7943}, {-30, 12, 0, 0.0}, {60, 12, 1, 0.0},
  };
  mic_up(8000, 320, 50);
  for (const Case &c : cases) {
    ASSERT_EQ(IMP_AI_SetVol(kMic, 0, c.vol), 0);
    ASSERT_EQ(IMP_AI_SetGain(kMic, 0, c.gain), 0);
    ASSERT_EQ(IMP_AI_SetVolMute(kMic, 0, c.mute), 0);
    EXPECT_NEAR(peak(take().pcm), 1000 * c.factor, 2) << c.vol << " " << c.gain << " " << c.mute;
  }
  mic_down();
}

TEST_F(ImpAudio, MicrophoneFileIsResampledAndLooped) {
  std::vector<int16_t> voice(1000);
  for (size_t i = 0; i < voice.size(); ++i) voice[i] = int16_t(i * 7 - 3000);
  ASSERT_TRUE(append_wav(root.host("/mnt/sd/voice.wav"), 16000, voice.data(), voice.size()));
  root.write(kAudioSceneFile, "mic_wav = /mnt/sd/voice.wav\n");
  // At 8000 Hz every second sample of the 16000 Hz file, 500 a loop.
  mic_up(8000, 320, 50);
  for (int n = 0; n < 4; ++n) {
    const Frame f = take();
    ASSERT_EQ(f.seq, n);
    for (int i = 0; i < 320; ++i) ASSERT_EQ(f.pcm[size_t(i)], voice[size_t((n * 320 + i) % 500 * 2)]) << n << " " << i;
  }
  mic_down();
}

TEST_F(ImpAudio, InputRefusesWhatItCannotDo) {
  IMPAudioIOAttr a = attr(11025, 441);
  EXPECT_EQ(IMP_AI_SetPubAttr(kMic, &a), -1);
  a = attr(8000, 320);
  a.soundmode = AUDIO_SOUND_MODE_STEREO;
  EXPECT_EQ(IMP_AI_SetPubAttr(kMic, &a), -1);
  EXPECT_EQ(IMP_AI_Enable(kMic), -1);  // no attributes yet
  a = attr(8000, 320);
  EXPECT_EQ(IMP_AI_SetPubAttr(2, &a), -1);
  IMPAudioFrame f{};
  EXPECT_EQ(IMP_AI_PollingFrame(kMic, 0, 10), -1);
  EXPECT_EQ(IMP_AI_GetFrame(kMic, 0, &f, NOBLOCK), -1);

  mic_up(8000, 320, 50);
  EXPECT_EQ(IMP_AI_SetGain(kMic, 0, 32), -1);
  EXPECT_EQ(IMP_AI_SetVol(kMic, 0, 121), -1);
  EXPECT_EQ(IMP_AI_SetPubAttr(kMic, &a), -1);  // while enabled
  f.virAddr = reinterpret_cast<uintptr_t>(&a);
  EXPECT_EQ(IMP_AI_ReleaseFrame(kMic, 0, &f), -1);
  // Echo cancellation is off at first: turning it off succeeds all the same.
  EXPECT_EQ(IMP_AI_DisableAec(kMic, 0), 0);
  EXPECT_EQ(IMP_AI_EnableAec(kMic, 0, 0, 0), 0);
  mic_down();
  EXPECT_EQ(IMP_AI_DisableChn(kMic, 0), -1);
}

// A poll waiting for a frame ends when the channel goes away.
TEST_F(ImpAudio, DisablingEndsAWaitingPoll) {
  mic_up(8000, 8000, 50);  // one frame a second
  std::thread poller([] { EXPECT_EQ(IMP_AI_PollingFrame(kMic, 0, 60000), -1); });
  std::this_thread::sleep_for(50ms);
  mic_down();
  poller.join();
}

void speaker_up(int rate) {
  IMPAudioIOAttr a = attr(rate, 320);
  ASSERT_EQ(IMP_AO_SetPubAttr(0, &a), 0);
  ASSERT_EQ(IMP_AO_Enable(0), 0);
  ASSERT_EQ(IMP_AO_EnableChn(0, 0), 0);
}

void speaker_down() {
  EXPECT_EQ(IMP_AO_DisableChn(0, 0), 0);
  EXPECT_EQ(IMP_AO_Disable(0), 0);
}

int send(std::vector<int16_t> pcm, IMPBlock block = NOBLOCK) {
  IMPAudioFrame f{};
  f.virAddr = reinterpret_cast<uintptr_t>(pcm.data());
  f.len = int(pcm.size() * 2);
  return IMP_AO_SendFrame(0, 0, &f, block);
}

TEST_F(ImpAudio, SpeakerAppendsToItsWavFileAtItsVolume) {
  root.write(kAudioSceneFile, "speaker_wav = /tmp/spk.wav\n");
  speaker_up(8000);
  ASSERT_EQ(send({100, -200, 300}), 0);
  ASSERT_EQ(IMP_AO_SetVol(0, 0, 72), 0);  // +6 dB
  ASSERT_EQ(send({1000, -1000}), 0);
  ASSERT_EQ(IMP_AO_SetVolMute(0, 0, 1), 0);
  ASSERT_EQ(send({5}), 0);
  speaker_down();
  // Brought up again at the same rate it goes on with the same file.
  speaker_up(8000);
  ASSERT_EQ(send({7, 8}), 0);
  speaker_down();

  WavData wav;
  std::string why;
  ASSERT_TRUE(read_wav(root.host("/tmp/spk.wav"), wav, &why)) << why;
  EXPECT_EQ(wav.rate, 8000);
  EXPECT_EQ(wav.samples, (std::vector<int16_t>{100, -200, 300, 1995, -1995, 0, 7, 8}));
  EXPECT_EQ(speaker_frames(0), (std::vector<int>{6, 4, 2, 4}));

  // Another rate starts the file afresh.
  speaker_up(16000);
  ASSERT_EQ(send({1, 2}), 0);
  speaker_down();
  ASSERT_TRUE(read_wav(root.host("/tmp/spk.wav"), wav, &why)) << why;
  EXPECT_EQ(wav.rate, 16000);
  EXPECT_EQ(wav.samples, (std::vector<int16_t>{1, 2}));
}

// The speaker holds 20 frames (of 320 samples, 40 ms at 8000 Hz) and plays
// them out in real time: sent faster, it refuses a frame without blocking
// and makes a blocking send wait. However the sends are timed, what it took
// is never more than the buffer ahead of the time passed, and a flush waits
// until all of it played.
TEST_F(ImpAudio, SpeakerBufferPlaysOutInRealTime) {
  speaker_up(8000);
  const size_t before = speaker_frames(0).size();
  const std::vector<int16_t> frame(320, 100);
  const auto start = std::chrono::steady_clock::now();
  // At most the frames the buffer had room for by `at`.
  auto room_by = [&](std::chrono::steady_clock::time_point at) {
    return 20 + static_cast<int>((at - start) / 40ms) + 1;
  };
  int taken = 0;
  while (send(frame) == 0) {
    ++taken;
    ASSERT_LE(taken, room_by(std::chrono::steady_clock::now()));
  }
  EXPECT_GE(taken, 20);  // an empty buffer takes 20 at once
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(send(frame, BLOCK), 0);
    ++taken;
    EXPECT_LE(taken, room_by(std::chrono::steady_clock::now()));
  }
  // A flush returns once all of it played; then it takes 20 again at once.
  ASSERT_EQ(IMP_AO_FlushChnBuf(0, 0), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, taken * 40ms);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(send(frame), 0) << i;
  speaker_down();
  EXPECT_EQ(speaker_frames(0).size() - before, static_cast<size_t>(taken + 20));
}

TEST_F(ImpAudio, SpeakerRefusesWhatItCannotPlay) {
  EXPECT_EQ(send({1}), -1);  // not enabled
  speaker_up(8000);
  IMPAudioFrame f{};
  EXPECT_EQ(IMP_AO_SendFrame(0, 0, &f, NOBLOCK), -1);  // no samples
  int16_t odd[2] = {1, 2};
  f.virAddr = reinterpret_cast<uintptr_t>(odd);
  f.len = 3;
  EXPECT_EQ(IMP_AO_SendFrame(0, 0, &f, NOBLOCK), -1);
  EXPECT_EQ(send(std::vector<int16_t>(20 * 320 + 1)), -1);  // more than the device buffers
  EXPECT_EQ(IMP_AO_SetVol(0, 0, -31), -1);
  EXPECT_EQ(IMP_AO_SetGain(0, 0, 32), -1);
  speaker_down();
  EXPECT_FALSE(root.exists(kDefaultSpeakerWav));
}

}  // namespace
}  // namespace imp_host
