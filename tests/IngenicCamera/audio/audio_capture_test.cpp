// The capture task: microphone frames encoded by aenc_info.type and
// published into "AUDIO_MAIN" with their frame information.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "audio_fixture.h"
#include "g711.h"
#include "ingenic_audio_state.h"
#include "output_file.h"
#include "shm_stream.h"
#include "thread_names.h"
#include "time_utils.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

// One frame as taken from the ring. The payload is copied into a vector because shm_stream_get
// hands back a bare pointer and length, and the tests compare frames after further reads have been
// made.
struct Published {
  shm_frame_info info;
  std::vector<uint8_t> data;
};

// Frames of "AUDIO_MAIN" as a reader attached before the start sees them.
class MainReader {
 public:
  // Tests create the reader between ingenic_audio_init and ingenic_audio_start. Attached later, it
  // could miss the first frame, and the check that pts begins at 40 would fail.
  MainReader() : r_(shm_stream_read_create("test_aread", SHM_STREAM_NAME_AUDIO_MAIN)) {}
  ~MainReader() { shm_stream_destory(r_); }
  // Waits up to limit for n frames; those that came.
  std::vector<Published> take(size_t n, std::chrono::milliseconds limit = 10s) {
    // Each poll drains what is waiting but stops at n, so further frames are left for a later
    // call. On a time-out the result is shorter than n; wait_until's result is dropped, so callers
    // must check the size before they index.
    std::vector<Published> out;
    wait_until(
        [&] {
          shm_frame_info info;
          void *data = nullptr;
          uint32_t len = 0;
          while (out.size() < n && shm_stream_get(r_, &info, &data, &len) == 0) {
            const auto *b = static_cast<const uint8_t *>(data);
            out.push_back({info, std::vector<uint8_t>(b, b + len)});
          }
          return out.size() >= n;
        },
        limit);
    return out;
  }

 private:
  shm_stream *r_;
};

// Sample n of the scene's 500 Hz tone at 16000 Hz.
int16_t tone(int64_t n) { return int16_t(std::lround(3000 * std::sin(2 * std::numbers::pi * 500 * n / 16000.0))); }

// One period is 16000 / 500 = 32 samples, so tone(8) is 3000 and tone(24) is -3000, and a frame of
// 640 samples holds exactly 20 periods.
class AudioCapture : public AudioLayerTest {};

// At 16000 Hz a frame is 640 samples; each codec publishes them its way with
// the frame information of an audio frame.
TEST_F(AudioCapture, FramesArePublishedByCodecWithTheirInformation) {
  scene("tone_hz = 500\ntone_level = 3000\n");
  struct Case {
    int type;
    uint32_t bytes;
  };
  // G.711 packs each sample into one byte, so 640 samples give 640 bytes; PCM keeps two bytes a
  // sample, hence 1280.
  for (const Case c : {Case{INGENIC_AUDIO_G711A, 640}, Case{INGENIC_AUDIO_G711U, 640}, Case{INGENIC_AUDIO_PCM, 1280}}) {
    SCOPED_TRACE(c.type);
    aenc.type = c.type;
    ASSERT_EQ(ingenic_audio_init(&aenc, &adec), 0);
    MainReader reader;
    // Taken before the start, so that it is a lower bound for the utc_ms of every frame captured
    // afterwards.
    const int64_t before_ms = utc_time_ms();
    ASSERT_EQ(ingenic_audio_start(), 0);
    const std::vector<Published> frames = reader.take(5);
    ASSERT_EQ(frames.size(), 5u) << log.text();
    for (size_t i = 0; i < frames.size(); ++i) {
      const shm_frame_info &f = frames[i].info;
      EXPECT_EQ(f.type, c.type);
      EXPECT_EQ(f.is_key, 1);
      EXPECT_EQ(f.len, c.bytes);
      // Fatal, unlike the checks around it: the payload loop below indexes up to c.bytes and would
      // read past the end of a shorter vector.
      ASSERT_EQ(frames[i].data.size(), c.bytes);
      // The first frame of the start, 40 ms further each.
      EXPECT_EQ(f.pts, 40 * (i + 1));
      // For audio, fps carries the sample rate, and the picture sizes stay zero.
      EXPECT_EQ(f.fps, 16000u);
      EXPECT_EQ(f.width, 0u);
      EXPECT_EQ(f.height, 0u);
      EXPECT_EQ(f.chn, 0);
      EXPECT_GE(int64_t(f.utc_ms), before_ms);
      EXPECT_EQ(f.time, f.utc_ms / 1000);
      if (i > 0) {
        EXPECT_GT(f.frame_no, frames[i - 1].info.frame_no);
      }
      // The payload is the microphone's frame frame_no, in the codec.
      for (uint32_t k = 0; k < 640; ++k) {
        // Widened to 64 bits before the multiplication, so that a large frame_no cannot overflow
        // the sample index.
        const int16_t want = tone(int64_t{f.frame_no} * 640 + k);
        const uint8_t *d = frames[i].data.data();
        if (c.type == INGENIC_AUDIO_G711A) {
          ASSERT_EQ(d[k], g711_alaw_encode(want)) << k;
        }
        if (c.type == INGENIC_AUDIO_G711U) {
          ASSERT_EQ(d[k], g711_ulaw_encode(want)) << k;
        }
        if (c.type == INGENIC_AUDIO_PCM) {
          int16_t s;
          // Copied bytewise, since the payload is a byte buffer and reading it through an int16_t
          // pointer would break the aliasing rules.
          std::memcpy(&s, d + 2 * k, 2);
          ASSERT_EQ(s, want) << k;
        }
      }
    }
    // The next codec needs a fresh init: its frames are again expected to start at pts 40.
    ASSERT_EQ(ingenic_audio_uninit(), 0);
  }
}

// The scene sets a tone level of 3000, so the mute is tried against sound. 0xD5 is the A-law code
// of a zero sample, and the fixture's default codec is A-law, so a silent frame is 640 such bytes.
TEST_F(AudioCapture, MutedMicrophonePublishesSilence) {
  scene("tone_level = 3000\n");
  aenc.mic_mute = 1;
  adec.enable = 0;
  ASSERT_EQ(ingenic_audio_init(&aenc, &adec), 0);
  MainReader reader;
  ASSERT_EQ(ingenic_audio_start(), 0);
  const std::vector<Published> frames = reader.take(2);
  ASSERT_EQ(frames.size(), 2u);
  for (const Published &p : frames) EXPECT_EQ(p.data, std::vector<uint8_t>(640, 0xD5));
}

// An unsupported rate is not reported by return values: init and start both give 0, and the
// failure shows in the log and on standard error.
TEST_F(AudioCapture, UnknownRateLeavesTheInputDownAndEveryStepFails) {
  aenc.samplerate = 11025;
  adec.enable = 0;
  ASSERT_EQ(ingenic_audio_init(&aenc, &adec), 0);
  EXPECT_TRUE(log.contains("unkonw samplerate:11025")) << log.text();
  MainReader reader;
  {
    OutputFile err(2, root.host("/tmp/stderr.txt"));
    ASSERT_EQ(ingenic_audio_start(), 0);
    EXPECT_TRUE(wait_until([&] { return err.contains("Audio Polling Frame Data error"); }, 10s))
        << root.read("/tmp/stderr.txt");
    // Stopped inside the block, so that the task does not outlive the capture of standard error.
    ASSERT_EQ(ingenic_audio_stop(), 0);
  }
  EXPECT_TRUE(reader.take(1, 0ms).empty());
}

TEST_F(AudioCapture, UnknownCodecPublishesNothing) {
  aenc.type = 21;
  adec.enable = 0;
  ASSERT_EQ(ingenic_audio_init(&aenc, &adec), 0);
  MainReader reader;
  ASSERT_EQ(ingenic_audio_start(), 0);
  // Waiting for this message proves the task got as far as handling a frame; without it the empty
  // ring below could just mean that nothing had run yet.
  ASSERT_TRUE(wait_until([&] { return log.contains("unkown aenc type 21"); }, 10s)) << log.text();
  ASSERT_EQ(ingenic_audio_stop(), 0);
  EXPECT_TRUE(reader.take(1, 0ms).empty());
}

TEST_F(AudioCapture, SecondStartLeavesOneTaskEach) {
  ASSERT_EQ(ingenic_audio_init(&aenc, &adec), 0);
  ASSERT_EQ(ingenic_audio_start(), 0);
  ASSERT_EQ(ingenic_audio_start(), 0);
  ASSERT_TRUE(wait_until([] { return threads_named("audio_get") == 1 && threads_named("audio_play") == 1; }, 5s));
  // Gives a surplus thread time to appear, since the wait above may succeed before a second pair
  // has started.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(threads_named("audio_get"), 1u);
  EXPECT_EQ(threads_named("audio_play"), 1u);
  ASSERT_EQ(ingenic_audio_stop(), 0);
  // Checked without waiting: both threads must be gone by the time stop returns.
  EXPECT_EQ(threads_named("audio_get"), 0u);
  EXPECT_EQ(threads_named("audio_play"), 0u);
}

// Worked for 1000: 640 squares of 1000000 over 1280 bytes give 500000, ten times its log is 56.99,
// and the fraction is cut to 56. Likewise 2 gives 10 * log10(2) = 3.01, so 3.
TEST(AudioLevel, TenLogOfTheMeanSquarePerByte) {
  struct Case {
    int16_t sample;
    int level;
  };
  // Constant frames: the sum of squares over the bytes is sample^2 / 2.
  const Case cases[] = {{1000, 56}, {-1000, 56}, {32767, 87}, {-32768, 87}, {100, 36}, {2, 3}};
  for (const Case &c : cases) {
    const std::vector<int16_t> pcm(640, c.sample);
    EXPECT_EQ(ingenic_audio_level(pcm.data(), 1280), c.level) << c.sample;
  }
  // Silence is quieter than any sound, never loud.
  const std::vector<int16_t> silence(640, 0);
  // The mean square is zero here and has no finite logarithm, so just the sign is fixed. A null
  // buffer gives 0 instead, which keeps it apart from silence.
  EXPECT_LT(ingenic_audio_level(silence.data(), 1280), 0);
  EXPECT_EQ(ingenic_audio_level(nullptr, 1280), 0);
}

}  // namespace
}  // namespace camd::test
