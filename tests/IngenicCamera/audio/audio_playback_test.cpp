// The playback task: queued sound files, then frames of "AUDIO_ADEC", on the
// speaker; the amplifier line; the speaker volume.
#include <fcntl.h>
#include <imp/imp_audio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "audio_fixture.h"
#include "g711.h"
#include "sdk_gpio.h"
#include "shm_stream.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(first + i * 7);
  return b;
}

std::vector<int16_t> alaw_pcm(const std::vector<uint8_t> &codes, size_t n) {
  std::vector<int16_t> pcm;
  for (size_t i = 0; i < n; ++i) pcm.push_back(g711_alaw_decode(codes[i]));
  return pcm;
}

class AudioPlayback : public AudioLayerTest {
 protected:
  AudioPlayback() { aenc.enable = 0; }
  void file(const std::string &path, const std::vector<uint8_t> &content) const {
    root.write(path, std::string(content.begin(), content.end()));
  }
  // Started, with the task's reader on "AUDIO_ADEC" attached.
  void start() {
    ASSERT_EQ(ingenic_audio_init(&aenc, &adec), 0);
    ASSERT_EQ(ingenic_audio_start(), 0);
    shm_stream *probe = shm_stream_read_create("test_probe", SHM_STREAM_NAME_AUDIO_ADEC);
    ASSERT_TRUE(wait_until([&] { return shm_stream_readers(probe) >= 2; }, 10s));
    shm_stream_destory(probe);
  }
  std::vector<FakeBoard::Write> speaker_writes() const {
    std::vector<FakeBoard::Write> w = board.writes();
    w.erase(std::remove_if(w.begin(), w.end(), [](const auto &x) { return x.type != E_SDK_GPIO_SPEAKER; }), w.end());
    return w;
  }
};

// Whole frames of 320 A-law bytes play; the 40 bytes after the third are a
// short read and end the file.
TEST_F(AudioPlayback, FilePlaysItsWholeFramesOnly) {
  const std::vector<uint8_t> content = bytes(1000, 3);
  file("/opt/ipnc/aac/di.aac", content);
  start();
  ASSERT_EQ(ingenic_adec_file_push("/opt/ipnc/aac/di.aac"), 0);
  EXPECT_EQ(speaker_frames(3), (std::vector<int>{640, 640, 640}));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(imp_host::speaker_frames(0).size(), 3u);
  EXPECT_EQ(speaker_samples(), alaw_pcm(content, 960));
  EXPECT_TRUE(log.contains("file /opt/ipnc/aac/di.aac")) << log.text();
}

TEST_F(AudioPlayback, FilesThatCannotPlayAreSkippedWithALog) {
  file("/tmp/short.g711", bytes(319, 1));
  file("/tmp/good.g711", bytes(320, 9));
  start();
  ASSERT_EQ(ingenic_adec_file_push("/tmp/missing.g711"), 0);
  ASSERT_EQ(ingenic_adec_file_push("/tmp/short.g711"), 0);
  ASSERT_EQ(ingenic_adec_file_push("/tmp/good.g711"), 0);
  EXPECT_EQ(speaker_frames(1), std::vector<int>{640});
  EXPECT_EQ(speaker_samples(), alaw_pcm(bytes(320, 9), 320));
  EXPECT_TRUE(log.contains("open file:/tmp/missing.g711 error")) << log.text();
  EXPECT_TRUE(log.contains("file:/tmp/short.g711 shorter than a frame, skipped")) << log.text();
}

// The queue holds five paths: a sixth push drops the oldest.
TEST_F(AudioPlayback, SixPushedPathsPlayTheLastFiveInOrder) {
  std::vector<int16_t> want;
  ASSERT_EQ(ingenic_audio_init(&aenc, &adec), 0);
  for (int i = 0; i < 6; ++i) {
    const std::string path = "/tmp/f" + std::to_string(i);
    file(path, bytes(320, uint8_t(40 * i)));
    ASSERT_EQ(ingenic_adec_file_push(path.c_str()), 0);
    if (i > 0) {
      const std::vector<int16_t> pcm = alaw_pcm(bytes(320, uint8_t(40 * i)), 320);
      want.insert(want.end(), pcm.begin(), pcm.end());
    }
  }
  ASSERT_EQ(ingenic_audio_start(), 0);
  EXPECT_EQ(speaker_frames(5).size(), 5u);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(speaker_samples(), want);
}

// Each codec's frame is sent in pieces of 640 PCM bytes and a shorter rest.
TEST_F(AudioPlayback, RingFramesPlayInPiecesByCodec) {
  start();
  struct Case {
    int codec;
    size_t len;
    std::vector<int> pieces;
  };
  const Case cases[] = {
      {INGENIC_AUDIO_G711U, 500, {640, 360}},
      {INGENIC_AUDIO_G711A, 700, {640, 640, 120}},
      {0, 320, {640}},
      {INGENIC_AUDIO_PCM, 1000, {640, 360}},
  };
  std::vector<int> all;
  std::vector<int16_t> want;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.codec);
    const std::vector<uint8_t> data = bytes(c.len, uint8_t(c.codec + 1));
    ASSERT_EQ(ingenic_adec_data_push(c.codec, data.data(), int(data.size())), 0);
    all.insert(all.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(speaker_frames(all.size()), all);
    for (size_t i = 0; i < c.len; ++i) {
      if (c.codec == INGENIC_AUDIO_G711U) want.push_back(g711_ulaw_decode(data[i]));
      if (c.codec == INGENIC_AUDIO_G711A || c.codec == 0) want.push_back(g711_alaw_decode(data[i]));
      if (c.codec == INGENIC_AUDIO_PCM && i % 2 == 0) want.push_back(int16_t(data[i] | data[i + 1] << 8));
    }
  }
  // A frame of another type does not play.
  const std::vector<uint8_t> other = bytes(100, 1);
  ASSERT_EQ(ingenic_adec_data_push(7, other.data(), 100), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(imp_host::speaker_frames(0), all);
  EXPECT_EQ(speaker_samples(), want);
  EXPECT_EQ(ingenic_adec_data_push(INGENIC_AUDIO_G711A, nullptr, 10), -1);
}

// Frames still waiting in the ring are dropped by a clean; the task plays a
// long file meanwhile, so they wait.
TEST_F(AudioPlayback, CleanDropsWaitingRingFrames) {
  // Five seconds of sound (40 ms a frame): longer than this thread is ever
  // held back.
  constexpr size_t kFrames = 125;
  file("/tmp/long.g711", bytes(320 * kFrames, 5));
  start();
  ASSERT_EQ(ingenic_adec_file_push("/tmp/long.g711"), 0);
  speaker_frames(1);
  const std::vector<uint8_t> data = bytes(320, 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ingenic_adec_data_push(INGENIC_AUDIO_G711A, data.data(), 320), 0);
  ASSERT_EQ(ingenic_adec_data_clean(), 0);
  ASSERT_EQ(speaker_frames(kFrames, 60s).size(), kFrames);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(imp_host::speaker_frames(0).size(), kFrames);
}

// The speaker plays in real time from a buffer of 20 frames (40 ms each at
// 8000 Hz), so a file handed over faster fills it: the frame it cannot take
// yet waits for room, and the whole file plays, never more than the buffer
// ahead of the time it takes.
TEST_F(AudioPlayback, LongFilePlaysWholeAtTheSpeakersPace) {
  constexpr size_t kFrames = 100;
  constexpr size_t kBuffer = 20;
  const std::vector<uint8_t> content = bytes(320 * kFrames, 11);
  file("/tmp/long.g711", content);
  start();
  const auto pushed = std::chrono::steady_clock::now();
  ASSERT_EQ(ingenic_adec_file_push("/tmp/long.g711"), 0);
  ASSERT_EQ(speaker_frames(kFrames, 60s).size(), kFrames) << log.text();
  // The last frame is taken once all but the 19 before it played out.
  EXPECT_GE(std::chrono::steady_clock::now() - pushed, (kFrames - kBuffer) * 40ms);
  EXPECT_EQ(speaker_samples(), alaw_pcm(content, content.size()));
  EXPECT_FALSE(log.contains("frame error")) << log.text();
}

// Only regular files play: a named pipe (which has no writer) or a folder is
// skipped with a log, and the files after it play.
TEST_F(AudioPlayback, OnlyRegularFilesPlay) {
  ASSERT_TRUE(std::filesystem::create_directories(root.host("/tmp/folder.g711")));
  ASSERT_EQ(mkfifo(root.host("/tmp/pipe.g711").c_str(), 0600), 0);
  file("/tmp/good.g711", bytes(320, 9));
  start();
  ASSERT_EQ(ingenic_adec_file_push("/tmp/pipe.g711"), 0);
  ASSERT_EQ(ingenic_adec_file_push("/tmp/folder.g711"), 0);
  ASSERT_EQ(ingenic_adec_file_push("/tmp/good.g711"), 0);
  EXPECT_EQ(speaker_frames(1), std::vector<int>{640}) << log.text();
  EXPECT_EQ(speaker_samples(), alaw_pcm(bytes(320, 9), 320));
  EXPECT_TRUE(log.contains("file:/tmp/pipe.g711 is not a regular file, skipped")) << log.text();
  EXPECT_TRUE(log.contains("file:/tmp/folder.g711 is not a regular file, skipped")) << log.text();
  // A task held in the pipe's open is let go, so the test ends either way.
  const int writer = open(root.host("/tmp/pipe.g711").c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) close(writer);
  EXPECT_EQ(writer, -1) << "the task waited for a writer";
}

// The amplifier goes on with the sound and off once, at the hundredth round
// of 50 ms without any.
TEST_F(AudioPlayback, AmplifierGoesOffOnceAfterTheQuietSpell) {
  start();
  const std::vector<uint8_t> data = bytes(320, 1);
  ASSERT_EQ(ingenic_adec_data_push(INGENIC_AUDIO_G711A, data.data(), 320), 0);
  ASSERT_TRUE(wait_until([&] { return speaker_writes().size() >= 2; }, 30s)) << log.text();
  const auto writes = speaker_writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].value, 1);
  EXPECT_EQ(writes[1].value, 0);
  // The hundredth empty poll switches it off, before its own pause: 99
  // pauses of 50 ms at the least, whatever the playing of the frame took.
  EXPECT_GE(writes[1].at - writes[0].at, 99 * 50ms);
  EXPECT_TRUE(log.contains("speaker wait time reach, disable speaker"));
  // Another quiet spell does not switch it again.
  std::this_thread::sleep_for(5500ms);
  EXPECT_EQ(speaker_writes().size(), 2u);
}

// Every setting of 0..100 is its own output volume, rising from silent (-30)
// to the top (120); a setting out of range changes nothing.
TEST_F(AudioPlayback, EverySpeakerVolumeStepChangesTheOutput) {
  ASSERT_EQ(ingenic_audio_init(&aenc, &adec), 0);
  int previous = -31;
  for (int v = 0; v <= 100; ++v) {
    ASSERT_EQ(ingenic_ao_vol_set(v), 0);
    int raw = 0;
    ASSERT_EQ(IMP_AO_GetVol(0, 0, &raw), 0);
    EXPECT_GT(raw, previous) << v;
    previous = raw;
    int back = -1;
    ASSERT_EQ(ingenic_ao_vol_get(&back), 0);
    EXPECT_EQ(back, v);
  }
  EXPECT_EQ(previous, 120);
  ASSERT_EQ(ingenic_ao_vol_set(0), 0);
  int raw = 0;
  ASSERT_EQ(IMP_AO_GetVol(0, 0, &raw), 0);
  EXPECT_EQ(raw, -30);

  ASSERT_EQ(ingenic_ao_vol_set(37), 0);
  for (int bad : {101, -1}) {
    EXPECT_EQ(ingenic_ao_vol_set(bad), -1);
    int back = -1;
    ASSERT_EQ(ingenic_ao_vol_get(&back), 0);
    EXPECT_EQ(back, 37);
  }
  EXPECT_TRUE(log.contains("ao set vol erro, 101")) << log.text();
}

}  // namespace
}  // namespace camd::test
