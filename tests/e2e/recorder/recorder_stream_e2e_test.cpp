// Live video and audio from camd to the recorder over the simulated RF air:
// every frame intact and in order, a recording that players read at the
// camera's codec, size and rate; and with a lossy air, losses that are
// counted and healed at the next key frame.
#include <gtest/gtest.h>

#include "recorder_e2e_fixture.h"
#include "run_command.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

// Each received frame is the camera's own frame of that number, byte for byte.
void expect_intact(const std::vector<recsim::FrameRecord> &got, const std::map<uint32_t, CameraFrame> &made) {
  for (const recsim::FrameRecord &r : got) {
    auto it = made.find(r.info.frame_no);
    ASSERT_NE(it, made.end()) << "frame " << r.info.frame_no << " was never made";
    EXPECT_EQ(r.info.len, it->second.len) << "frame " << r.info.frame_no;
    EXPECT_EQ(r.crc, it->second.crc) << "frame " << r.info.frame_no;
    EXPECT_EQ(r.info.is_key == 1, it->second.key) << "frame " << r.info.frame_no;
  }
}

TEST_F(RecorderEndToEnd, TwentySecondsArriveWholeAndInOrder) {
  start_camd();
  ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
  ASSERT_TRUE(wait_streamed(20000, 240s)) << root.read("/var/recorder/events.log");
  recorder_->stop();
  auto got = video_frames();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().info.is_key, 1);
  for (size_t i = 1; i < got.size(); ++i)
    ASSERT_EQ(got[i].info.frame_no, got[i - 1].info.frame_no + 1) << "after frame " << got[i - 1].info.frame_no;
  expect_intact(got, camera_frames());
  recsim::RecorderStats s = recorder_->stats();
  EXPECT_EQ(s.media.lost_frames, 0u);
  EXPECT_TRUE(s.media.first_key);
  EXPECT_GT(s.media.audio_frames, 0u);
  EXPECT_EQ(s.video_chunks.crc_errors + s.audio_chunks.crc_errors + s.msg_chunks.crc_errors, 0u);

  EXPECT_EQ(ffprobe("v", "codec_name,width,height,r_frame_rate"), "h264,320,180,10/1");
  EXPECT_NE(ffprobe("a", "codec_name").find("pcm_"), std::string::npos);
  EXPECT_EQ(command_output("ffmpeg -v error -i '" + recording() + "' -f null - 2>&1"), "");
}

class LossyRecorderEndToEnd : public RecorderEndToEnd {
 protected:
  void SetUp() override { prepare(0.05); }
};

TEST_F(LossyRecorderEndToEnd, LossesAreCountedAndHealAtTheNextKeyFrame) {
  start_camd();
  ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
  ASSERT_TRUE(wait_streamed(20000, 300s)) << root.read("/var/recorder/events.log");
  // The run ends on a key frame received after the last loss.
  auto healed = [&] {
    auto got = video_frames();
    size_t last_gap = 0, last_key = 0;
    for (size_t i = 1; i < got.size(); ++i) {
      if (got[i].info.frame_no != got[i - 1].info.frame_no + 1) last_gap = i;
      if (got[i].info.is_key == 1) last_key = i;
    }
    return last_key >= last_gap;
  };
  EXPECT_TRUE(wait_until(healed, 120s, 200ms));
  recorder_->stop();
  auto got = video_frames();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().info.is_key, 1);
  expect_intact(got, camera_frames());
  // What never arrived is counted, and after each loss the recording waited
  // for a key frame: it decodes without an error.
  uint64_t missing = 0;
  for (size_t i = 1; i < got.size(); ++i) missing += got[i].info.frame_no - got[i - 1].info.frame_no - 1;
  recsim::RecorderStats s = recorder_->stats();
  EXPECT_EQ(s.media.lost_frames, missing);
  EXPECT_GT(s.video_chunks.resends + s.video_chunks.packets_lost, 0u) << "the air lost nothing";
  EXPECT_GT(got.size(), missing) << "most of the video arrives";
  EXPECT_EQ(ffprobe("v", "codec_name,width,height"), "h264,320,180");
  EXPECT_EQ(command_output("ffmpeg -v error -i '" + recording() + "' -map 0:v -f null - 2>&1"), "");
}

}  // namespace
}  // namespace camd::test
