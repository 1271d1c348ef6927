// The stream tasks publishing real encoded video into the rings.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "exec_cmd.h"
#include "video_fixture.h"

namespace camd::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct CodecCase {
  const char *name;
  int type;
  const char *ffprobe_format;
  const char *codec_name;
};

class VideoStream : public VideoPipeline, public ::testing::WithParamInterface<CodecCase> {
 protected:
  // What ffprobe makes of a stream's frames written one after the other.
  std::string probe(const std::vector<RingFrame> &frames, const char *format, const char *file) {
    {
      std::ofstream out(root.host(file), std::ios::binary);
      for (const auto &f : frames) out.write(reinterpret_cast<const char *>(f.data.data()), f.data.size());
    }
    const std::string cmd = std::string("ffprobe -v error -f ") + format +
                            " -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 " +
                            root.host(file);
    std::string all;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return all;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) all += buf;
    pclose(p);
    return all;
  }
};

void check_stream(const std::vector<RingFrame> &frames, int chn, int type, uint32_t w, uint32_t h, uint32_t fps,
                  uint64_t pts_step, int gop) {
  SCOPED_TRACE(chn);
  ASSERT_FALSE(frames.empty());
  uint64_t last_ms = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const shm_frame_info &f = frames[i].info;
    SCOPED_TRACE(i);
    EXPECT_EQ(f.type, type);
    EXPECT_EQ(f.width, w);
    EXPECT_EQ(f.height, h);
    EXPECT_EQ(f.fps, fps);
    EXPECT_EQ(f.chn, chn);
    EXPECT_EQ(f.frame_no, frames[0].info.frame_no + i);
    EXPECT_EQ(f.pts, pts_step * (i + 1));
    EXPECT_EQ(f.is_key, i % gop == 0 ? 1 : 0);
    EXPECT_EQ(f.len, frames[i].data.size());
    EXPECT_EQ(f.time, static_cast<uint32_t>(f.utc_ms / 1000));
    EXPECT_GE(f.utc_ms, last_ms);
    last_ms = f.utc_ms;
  }
  EXPECT_EQ(frames[0].info.frame_no, 0u);
}

TEST_P(VideoStream, BothStreamsReachTheirRingsAsPlayableVideo) {
  const CodecCase &c = GetParam();
  SmallStreams s;
  s.type = c.type;
  configure(s);
  param->venc_info.infos[0].gop = 5;
  param->venc_info.infos[1].gop = 4;
  ASSERT_TRUE(run());
  const std::vector<RingFrame> main = take(0, 11);
  const std::vector<RingFrame> sub = take(1, 9);
  stop();
  ASSERT_EQ(main.size(), 11u);
  ASSERT_EQ(sub.size(), 9u);
  check_stream(main, 0, c.type, 320, 180, 10, 100, 5);
  check_stream(sub, 1, c.type, 160, 96, 15, 66, 4);
  EXPECT_EQ(probe(main, c.ffprobe_format, "/tmp/main.es"), std::string(c.codec_name) + ",320,180\n");
  EXPECT_EQ(probe(sub, c.ffprobe_format, "/tmp/sub.es"), std::string(c.codec_name) + ",160,96\n");
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoStream,
                         ::testing::Values(CodecCase{"h265", 265, "hevc", "hevc"},
                                           CodecCase{"h264", 96, "h264", "h264"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VideoStream, DefaultSettingsGiveFullHdMainAndSmallSubStream) {
  // A fresh camera as it ships: the settings are not shrunk.
  root.write("/proc/jz/sinfo/info", "sensor :sc3335\n");
  const camera_default_capset caps = default_camera_caps();
  param = std::make_unique<camera_param>();
  camera_param_init(param.get(), &caps);
  ASSERT_TRUE(run());
  // Both rings are read from the start: the sub stream's ring would go round
  // while a loaded machine opens the full-HD encoder of the main stream.
  RingFrame first[2];
  bool got[2] = {false, false};
  const auto deadline = steady_clock::now() + std::chrono::seconds(30);
  while (!(got[0] && got[1]) && steady_clock::now() < deadline) {
    for (int n = 0; n < 2; ++n)
      if (!got[n]) got[n] = next(n, &first[n], milliseconds(5));
  }
  ASSERT_TRUE(got[0] && got[1]);
  EXPECT_EQ(first[0].info.type, 265);
  EXPECT_EQ(first[0].info.width, 1920u);
  EXPECT_EQ(first[0].info.height, 1080u);
  EXPECT_EQ(first[0].info.pts, 100u);
  EXPECT_EQ(first[0].info.is_key, 1);
  EXPECT_EQ(first[1].info.width, 640u);
  EXPECT_EQ(first[1].info.height, 360u);
  EXPECT_EQ(first[1].info.pts, 66u);
  EXPECT_EQ(first[1].info.is_key, 1);
}

TEST_F(VideoStream, KeyFrameOnRequest) {
  configure();
  param->venc_info.infos[0].gop = 100;
  ASSERT_TRUE(run());
  std::vector<RingFrame> before = take(0, 3);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0].info.is_key, 1);
  EXPECT_EQ(before[1].info.is_key + before[2].info.is_key, 0);
  ASSERT_EQ(ingenic_video_force_IDR(0), 1);
  // A frame already encoded when the request came may still be on its way.
  const std::vector<RingFrame> after = take(0, 2);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].info.is_key + after[1].info.is_key, 1);
}

TEST_F(VideoStream, TasksCarryTheirNamesAndStopPromptly) {
  ASSERT_TRUE(run());
  RingFrame f;
  ASSERT_TRUE(next(0, &f));
  std::set<std::string> names;
  if (DIR *d = opendir("/proc/self/task")) {
    while (dirent *e = readdir(d)) {
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string n;
      if (std::getline(comm, n)) names.insert(n);
    }
    closedir(d);
  }
  // The kernel keeps the first 15 characters of a thread name.
  EXPECT_TRUE(names.count(std::string("main_video_stream_get").substr(0, 15)));
  EXPECT_TRUE(names.count(std::string("sub_video_stream_get").substr(0, 15)));
  const auto t0 = steady_clock::now();
  stop();
  EXPECT_LT(steady_clock::now() - t0, milliseconds(1500));
}

// A main channel that cannot be built (its type never went through the load's
// bounds) leaves the sub stream running, and the stop still reaches it.
TEST_F(VideoStream, FailingChannelLeavesTheOtherRunning) {
  configure();
  param->venc_info.infos[0].type = 97;
  EXPECT_FALSE(run());
  EXPECT_EQ(take(1, 3).size(), 3u);
  EXPECT_EQ(ingenic_video_stop(), 0);  // the main channel has no encoder to stop
  // The sub stream's task and encoder stopped too: nothing comes any more.
  std::this_thread::sleep_for(milliseconds(300));
  RingFrame f;
  while (next(1, &f, milliseconds(0))) {
  }
  EXPECT_FALSE(next(1, &f, milliseconds(1000)));
}

TEST_F(VideoStream, StopJoinsWithinASecondWhenNoFrameComes) {
  ASSERT_TRUE(run());
  // Cut the main stream's encoder off its pictures: its task only sees time-outs.
  ASSERT_EQ(ingenic_system_channle_unbind(0), 1);
  std::this_thread::sleep_for(milliseconds(300));
  const auto t0 = steady_clock::now();
  stop();
  EXPECT_LT(steady_clock::now() - t0, milliseconds(1500));
  ASSERT_EQ(ingenic_system_channle_bind(0), 1);
}

TEST_F(VideoStream, BitRateChangeShowsInTheStreamSize) {
  configure();
  param->venc_info.infos[0].cvbr = 1;  // CBR
  param->venc_info.infos[0].bitrate = 40;
  param->venc_info.infos[0].gop = 20;
  param->venc_info.infos[0].minqp = 10;
  param->venc_info.infos[0].maxqp = 51;
  ASSERT_TRUE(run());
  auto bytes_of = [](const std::vector<RingFrame> &frames) {
    size_t n = 0;
    for (const auto &f : frames) n += f.data.size();
    return n;
  };
  const size_t low = bytes_of(take(0, 20));
  ASSERT_EQ(ingenic_venc_SetBitRate(0, 800, 800), 1);
  take(0, 2);  // frames encoded before the change
  const size_t high = bytes_of(take(0, 20));
  EXPECT_GT(high, 3 * low) << low << " " << high;
}

std::atomic<int> g_yuv_frames{0};
std::atomic<int> g_yuv_size{0};
void count_yuv(void *data, int width, int height, int) {
  if (data != nullptr) g_yuv_size = width * 1000 + height;
  ++g_yuv_frames;
}

TEST_F(VideoStream, RawPicturesOfTheSubStream) {
  ASSERT_TRUE(run());
  ASSERT_EQ(ingenic_yuv_start(count_yuv), 0);
  EXPECT_EQ(ingenic_yuv_start(count_yuv), 0);  // already running: nothing more
  // A loaded machine may take seconds to bring the first pictures.
  const auto deadline = steady_clock::now() + milliseconds(30000);
  while (g_yuv_frames < 3 && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(ingenic_yuv_stop(), 0);
  EXPECT_GE(g_yuv_frames.load(), 3);
  EXPECT_EQ(g_yuv_size.load(), 160 * 1000 + 96);
}

}  // namespace
}  // namespace camd::test
