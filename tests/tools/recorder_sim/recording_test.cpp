// The recorder's Matroska recording, fed with frames of the host's own
// encoders, read back by ffprobe.
#include "recording.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codec.h"
#include "run_command.h"
#include "temp_root.h"
#include "test_picture.h"

namespace camd::recsim {
namespace {

using test::command_output;

constexpr int kWidth = 320, kHeight = 240, kFps = 10, kFrames = 20;

// With a key frame every kFps = 10 pictures, a run of two or three has just its first as key
// frame. An empty result means no encoder; callers check the count.
std::vector<imp_host::EncodedPicture> encode(IMPEncoderEncType type, int frames) {
  imp_host::CodecSettings s;
  s.type = type;
  s.width = kWidth;
  s.height = kHeight;
  s.fps_num = kFps;
  s.gop = kFps;
  s.target_kbps = s.max_kbps = 300;
  auto codec = imp_host::make_codec(s);
  std::vector<imp_host::EncodedPicture> out;
  if (!codec) return out;
  imp_host::PictureSettings sensor;
  sensor.sensor_width = kWidth;
  sensor.sensor_height = kHeight;
  sensor.sensor_fps = kFps;
  imp_host::Frame picture(kWidth, kHeight);
  for (int n = 0; n < frames; ++n) {
    imp_host::render_test_picture(sensor, uint32_t(n), imp_host::picture_text(uint32_t(n)), picture);
    imp_host::EncodedPicture e;
    // A picture the encoder gives no output for is left out, so the result can be shorter than
    // frames.
    if (codec->encode(picture, false, e)) out.push_back(std::move(e));
  }
  return out;
}

// csv=p=0 prints bare values, and -count_packets is what fills nb_read_packets. ffprobe prints
// fields in its own order, not in the order asked for, so expected strings must follow that.
std::string probe(const std::string &path, const std::string &stream, const std::string &entries) {
  return command_output("ffprobe -v error -select_streams " + stream + " -count_packets -show_entries stream=" +
                        entries + " -of csv=p=0 '" + path + "'");
}

class RecordingTest : public test::RootTest {
 protected:
  std::string path(const char *name) { return std::string(std::getenv("CAMD_ROOT")) + "/" + name; }
};

struct Case {
  const char *name;
  IMPEncoderEncType type;
  int payload;
  int audio;  // 0: none
  const char *video_codec;
  const char *audio_codec;
};

TEST_F(RecordingTest, PlayersReadCodecSizeRateAndAudio) {
  const Case cases[] = {
      {"h264_mulaw.mkv", IMP_ENC_TYPE_AVC, kPayloadH264, kAudioG711U, "h264", "pcm_mulaw"},
      {"h265_alaw.mkv", IMP_ENC_TYPE_HEVC, kPayloadH265, kAudioG711A, "hevc", "pcm_alaw"},
      {"h264_silent.mkv", IMP_ENC_TYPE_AVC, kPayloadH264, 0, "h264", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto frames = encode(c.type, kFrames);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    // The recording is started from this frame's bytes, so it has to be a key frame with its
    // parameter sets.
    ASSERT_TRUE(frames[0].idr);
    std::optional<AudioTrack> audio;
    if (c.audio != 0) audio = AudioTrack{c.audio, 8000};
    Recording rec(path(c.name));
    ASSERT_TRUE(rec.start({c.payload, kWidth, kHeight, kFps}, audio, frames[0].bytes)) << rec.error();
    std::vector<uint8_t> tone(800, 0x55);  // 100 ms of G.711
    // Both tracks advance 100 ms a round: video n * 1000 / 10, audio 800 samples at 8000 a second.
    // The last of the 20 frames is at 1900 ms.
    for (int n = 0; n < kFrames; ++n) {
      EXPECT_TRUE(rec.add_video(frames[size_t(n)].bytes, n * 1000 / kFps, frames[size_t(n)].idr)) << rec.error();
      if (audio) {
        EXPECT_TRUE(rec.add_audio(tone, n * 100));
      }
    }
    // The file is closed off before ffprobe opens it.
    rec.finish();
    EXPECT_EQ(probe(rec.path(), "v", "codec_name,width,height,r_frame_rate,nb_read_packets"),
              std::string(c.video_codec) + ",320,240,10/1,20");
    // One channel, and one packet for each add_audio() call. Without an audio track ffprobe finds
    // no stream and prints nothing, so the empty string proves its absence.
    const std::string expected_audio = c.audio_codec != nullptr ? std::string(c.audio_codec) + ",8000,1,20" : "";
    EXPECT_EQ(probe(rec.path(), "a", "codec_name,sample_rate,channels,nb_read_packets"), expected_audio);
    // Every picture decodes.
    EXPECT_EQ(command_output("ffmpeg -v error -i '" + rec.path() + "' -map 0:v -f null - 2>&1"), "");
  }
}

TEST_F(RecordingTest, RefusesWhatItCannotCarry) {
  auto frames = encode(IMP_ENC_TYPE_AVC, 2);
  ASSERT_EQ(frames.size(), 2u);
  {
    Recording rec(path("jpeg.mkv"));
    EXPECT_FALSE(rec.start({4, kWidth, kHeight, kFps}, std::nullopt, frames[0].bytes));
    EXPECT_FALSE(rec.error().empty());
    // After a refused start the recording takes no frames, even a good key frame.
    EXPECT_FALSE(rec.add_video(frames[0].bytes, 0, true));
  }
  {
    Recording rec(path("opus.mkv"));
    EXPECT_FALSE(rec.start({kPayloadH264, kWidth, kHeight, kFps}, AudioTrack{23, 8000}, frames[0].bytes));
  }
  {
    // A frame without parameter sets cannot start a file.
    Recording rec(path("p.mkv"));
    // frames[1] is not a key frame, since the encoder makes one every ten pictures.
    EXPECT_FALSE(rec.start({kPayloadH264, kWidth, kHeight, kFps}, std::nullopt, frames[1].bytes));
  }
  {
    Recording rec(path("nowhere/x.mkv"));
    // A missing directory is an error; start() must not create it.
    EXPECT_FALSE(rec.start({kPayloadH264, kWidth, kHeight, kFps}, std::nullopt, frames[0].bytes));
    EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
  }
}

TEST_F(RecordingTest, FramesGoForwardInTimeOnEachTrack) {
  auto frames = encode(IMP_ENC_TYPE_AVC, 3);
  ASSERT_EQ(frames.size(), 3u);
  Recording rec(path("order.mkv"));
  ASSERT_TRUE(rec.start({kPayloadH264, kWidth, kHeight, kFps}, AudioTrack{kAudioG711U, 8000}, frames[0].bytes));
  std::vector<uint8_t> tone(80, 0xFF);
  EXPECT_TRUE(rec.add_video(frames[0].bytes, 0, true));
  EXPECT_TRUE(rec.add_audio(tone, 0));
  EXPECT_TRUE(rec.add_video(frames[1].bytes, 100, false));
  // Time has to grow strictly within a track, so an equal stamp is refused as well as an earlier
  // one.
  EXPECT_FALSE(rec.add_video(frames[2].bytes, 100, false));  // the same time again
  EXPECT_FALSE(rec.add_audio(tone, -10));
  // Audio at 10 ms is accepted although video already stands at 100 ms: each track is compared
  // with its own last frame only.
  EXPECT_TRUE(rec.add_audio(tone, 10));
  // The frame refused at 100 ms goes in at 200 ms, so a refusal leaves the recording usable.
  EXPECT_TRUE(rec.add_video(frames[2].bytes, 200, false));
  rec.finish();
  // Only accepted frames count: video at 0, 100 and 200 ms, audio at 0 and 10 ms. After finish()
  // nothing more is taken.
  EXPECT_EQ(rec.video_frames(), 3u);
  EXPECT_EQ(rec.audio_frames(), 2u);
  EXPECT_FALSE(rec.add_video(frames[2].bytes, 300, false));
  EXPECT_EQ(probe(rec.path(), "v", "nb_read_packets"), "3");
}

}  // namespace
}  // namespace camd::recsim
