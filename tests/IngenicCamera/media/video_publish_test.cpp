// Publication of encoded frames into the rings: assembly of the packs, the
// frame information, buffer growth and refusals. The frames are made here, so
// the encoder's own output plays no part.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "camera_test_support.h"
#include "capset.h"
#include "ingenic_video.h"
#include "shm_stream.h"
#include "time_utils.h"

namespace camd::test {
namespace {

// An encoder stream buffer with a recognisable byte at every place.
struct FakeEncoder {
  std::vector<uint8_t> buffer;
  std::vector<IMPEncoderPack> packs;
  IMPEncoderStream stream{};

  explicit FakeEncoder(size_t size) : buffer(size) {
    // The step of 7 is odd, so values repeat only after 256 bytes: index 0 holds 3, index 1 holds
    // 10, index 37 holds 6. In a 64-byte buffer every byte differs, and a copy from the wrong
    // place shows.
    for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  // One frame of packs {offset, length, nal type}.
  IMPEncoderStream *frame(std::initializer_list<std::array<uint32_t, 3>> list, uint32_t seq) {
    // The returned stream points into packs and buffer, so it is valid only until the next call of
    // frame() on the same object.
    packs.clear();
    for (const auto &p : list) {
      IMPEncoderPack pk{};
      pk.offset = p[0];
      pk.length = p[1];
      pk.nalType.h265NalType = static_cast<IMPEncoderH265NaluType>(p[2]);
      packs.push_back(pk);
    }
    // The list must hold at least one pack, as back() on an empty vector is undefined.
    packs.back().frameEnd = true;
    stream = {};
    stream.virAddr = reinterpret_cast<uintptr_t>(buffer.data());
    stream.streamSize = static_cast<uint32_t>(buffer.size());
    stream.pack = packs.data();
    stream.packCount = static_cast<uint32_t>(packs.size());
    stream.seq = seq;
    return &stream;
  }
  // The bytes a pack stands for, wrapping at the buffer's end.
  std::vector<uint8_t> bytes(uint32_t offset, uint32_t length) const {
    std::vector<uint8_t> out;
    // With 64 bytes, offset 50 and length 20, the first 14 bytes come from 50 to 63 and the last 6
    // from 0 to 5.
    for (uint32_t i = 0; i < length; ++i) out.push_back(buffer[(offset + i) % buffer.size()]);
    return out;
  }
};

struct Received {
  shm_frame_info info{};
  std::vector<uint8_t> data;
};

// The layer is initialised but never bound or started, so the only frames in the rings are those a
// test puts there itself.
class VideoPublish : public RootTest {
 protected:
  // Only the settings are loaded here. Each test calls start_layer() itself, after changing
  // whatever has to be in place before the rings and channels are built.
  void SetUp() override { param = std::make_unique<camera_param>(small_camera_param(root)); }
  void start_layer() {
    ingenic_video_init(&param->isp_info, &param->venc_info);
    for (int n = 0; n < 2; ++n) {
      // Readers are opened before the first put, so a test sees its frames from the first one on.
      // A failed assertion leaves only this helper, not the calling test.
      readers[n] = shm_stream_read_create("publish_test", n == 0 ? "VIDEO_MAIN" : "VIDEO_SUB");
      ASSERT_NE(readers[n], nullptr);
    }
  }
  void TearDown() override {
    // Readers are closed while the layer is still up, the reverse of the order in start_layer().
    for (auto *r : readers) shm_stream_destory(r);
    ingenic_video_uninit();
  }
  // There is no waiting: a put has published its frame by the time it returns, so an empty ring
  // means that nothing was published.
  bool next(int chn, Received *out) {
    void *data = nullptr;
    uint32_t len = 0;
    if (shm_stream_get(readers[chn], &out->info, &data, &len) != 0) return false;
    const auto *b = static_cast<const uint8_t *>(data);
    out->data.assign(b, b + len);
    return true;
  }

  std::unique_ptr<camera_param> param;
  shm_stream *readers[2] = {};
};

TEST_F(VideoPublish, PacksAreJoinedInOrderAndAWrappingPackContinuesAtTheStart) {
  start_layer();
  FakeEncoder enc(64);
  // Parameter set at 40, slice running from 50 past the end (64) to 6.
  ASSERT_EQ(ingenic_video_stream_put(0, enc.frame({{{40, 10, 32}}, {{50, 20, 19}}}, 0)), 0);
  Received r;
  ASSERT_TRUE(next(0, &r));
  std::vector<uint8_t> want = enc.bytes(40, 10);
  const std::vector<uint8_t> tail = enc.bytes(50, 20);
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(r.data, want);
  EXPECT_EQ(r.info.len, 30u);
}

TEST_F(VideoPublish, FrameInformation) {
  param->venc_info.infos[1].framerate = 15.0f;
  start_layer();
  FakeEncoder enc(4096);
  // The two clock readings bracket all three puts, giving bounds for the UTC stamp without a fixed
  // tolerance.
  const int64_t before = utc_time_ms();
  // Key frame (parameter set first), then a P frame (first NAL unit type 1),
  // then a frame whose first unit is another non-key type.
  ASSERT_EQ(ingenic_video_stream_put(1, enc.frame({{{0, 30, 32}}, {{30, 100, 19}}}, 7)), 0);
  ASSERT_EQ(ingenic_video_stream_put(1, enc.frame({{{130, 50, 1}}}, 8)), 0);
  ASSERT_EQ(ingenic_video_stream_put(1, enc.frame({{{180, 50, 39}}, {{230, 20, 1}}}, 9)), 0);
  const int64_t after = utc_time_ms();

  // Each pts is a multiple of the truncated step 1000 / 15 = 66, starting at one step rather than
  // 0; rounding later would make the third 200 instead of 198. The third frame counts as key
  // although it contains a unit of type 1, because the first pack decides and 39 is not 1.
  const struct {
    int is_key;
    uint32_t frame_no, len;
    uint64_t pts;
  } want[] = {{1, 7, 130, 66}, {0, 8, 50, 132}, {1, 9, 70, 198}};
  for (const auto &w : want) {
    Received r;
    ASSERT_TRUE(next(1, &r));
    EXPECT_EQ(r.info.type, 265);
    EXPECT_EQ(r.info.is_key, w.is_key);
    EXPECT_EQ(r.info.frame_no, w.frame_no);
    EXPECT_EQ(r.info.len, w.len);
    EXPECT_EQ(r.data.size(), w.len);
    EXPECT_EQ(r.info.pts, w.pts);
    EXPECT_EQ(r.info.fps, 15u);
    EXPECT_EQ(r.info.width, 160u);
    EXPECT_EQ(r.info.height, 96u);
    EXPECT_EQ(r.info.chn, 1);
    EXPECT_GE(static_cast<int64_t>(r.info.utc_ms), before);
    EXPECT_LE(static_cast<int64_t>(r.info.utc_ms), after);
    EXPECT_EQ(r.info.time, static_cast<uint32_t>(r.info.utc_ms / 1000));
    const uint8_t zero[7] = {};
    EXPECT_EQ(std::memcmp(r.info.reserved, zero, sizeof zero), 0);
  }
  Received none;
  EXPECT_FALSE(next(0, &none));  // nothing reached the other stream
}

TEST_F(VideoPublish, LargeFrameGrowsTheBufferAndIsPublishedWhole) {
  start_layer();
  EXPECT_EQ(ingenic_video_buffer_size(0), 102400);
  EXPECT_EQ(ingenic_video_buffer_size(1), 51200);
  FakeEncoder enc(200000);
  ASSERT_EQ(ingenic_video_stream_put(0, enc.frame({{{0, 20, 32}}, {{20, 149980, 19}}}, 0)), 0);
  // The packs add up to 20 + 149980 = 150000 bytes, and the buffer grows to that plus 32, not to a
  // multiple of its old size.
  EXPECT_EQ(ingenic_video_buffer_size(0), 150032);
  Received r;
  ASSERT_TRUE(next(0, &r));
  // The two packs lie next to each other, so one run of 150000 bytes describes the joined frame.
  EXPECT_EQ(r.data, enc.bytes(0, 150000));
}

TEST_F(VideoPublish, FrameRateBelowOneStillStepsThePts) {
  param->venc_info.infos[0].framerate = 0.0f;
  start_layer();
  FakeEncoder enc(256);
  ASSERT_EQ(ingenic_video_stream_put(0, enc.frame({{{0, 10, 1}}}, 0)), 0);
  Received r;
  ASSERT_TRUE(next(0, &r));
  // A rate of 0 is treated as 1 frame per second, which gives a step of 1000 ms and avoids a
  // division by zero.
  EXPECT_EQ(r.info.pts, 1000u);
}

TEST_F(VideoPublish, PackOutsideTheStreamBufferIsDropped) {
  start_layer();
  FakeEncoder enc(64);
  // Offset and length are limited separately, since a wrapping pack may legally run past the end.
  // Offset 64 is one beyond the last byte of 64, and length 65 would cover some byte twice.
  EXPECT_EQ(ingenic_video_stream_put(0, enc.frame({{{64, 4, 1}}}, 0)), -1);
  EXPECT_EQ(ingenic_video_stream_put(0, enc.frame({{{0, 65, 1}}}, 1)), -1);
  Received r;
  EXPECT_FALSE(next(0, &r));
}

TEST_F(VideoPublish, FrameLargerThanTheRingIsRefusedAndLaterFramesFlow) {
  shm_stream_param sizes{};
  sizes.ring[0] = {4096, 8};
  sizes.ring[1] = {4096, 8};
  sizes.ring[2] = {4096, 8};
  sizes.ring[3] = {4096, 8};
  // Ring sizes must be set before start_layer(), which creates the rings.
  shm_stream_param_set(&sizes);
  start_layer();
  FakeEncoder enc(10000);
  // The result of this put is left unchecked; what matters is that 5000 bytes do not enter a ring
  // of 4096.
  ingenic_video_stream_put(1, enc.frame({{{0, 5000, 32}}}, 0));
  ASSERT_EQ(ingenic_video_stream_put(1, enc.frame({{{0, 100, 1}}}, 1)), 0);
  Received r;
  ASSERT_TRUE(next(1, &r));
  // Number 1 on the first read proves that frame 0 left nothing behind in the ring, not even an
  // empty entry.
  EXPECT_EQ(r.info.frame_no, 1u);
  EXPECT_EQ(r.data, enc.bytes(0, 100));
}

}  // namespace
}  // namespace camd::test
