// Encoder channels of the media stand-in: real, decodable H.264 / H.265 / JPEG
// streams whose settings change what the encoder does.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <numeric>

#include "imp_host.h"
#include "media_rig.h"

namespace imp_test {
namespace {

struct CodecCase {
  const char *name;
  IMPEncoderProfile profile;
  const char *codec;   // ffprobe's name
  int first_key_nal;   // parameter set in front of an IDR picture
  int idr_nal;
  int idr_nal_alt;  // an IDR without leading pictures
};

void PrintTo(const CodecCase &c, std::ostream *os) { *os << c.name; }

const CodecCase kCodecs[] = {
    {"h264", IMP_ENC_PROFILE_AVC_BASELINE, "h264", IMP_H264_NAL_SPS, IMP_H264_NAL_SLICE_IDR, IMP_H264_NAL_SLICE_IDR},
    {"h265", IMP_ENC_PROFILE_HEVC_MAIN, "hevc", IMP_H265_NAL_VPS, IMP_H265_NAL_SLICE_IDR_W_RADL, IMP_H265_NAL_SLICE_IDR_N_LP},
};

bool is_key(const Picture &p) { return !p.nal_types.empty() && p.nal_types.front() != 1; }

class EncoderCodecTest : public MediaRig, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(EncoderCodecTest, StreamDecodesWithKeyPicturesEveryGop) {
  const CodecCase &c = GetParam();
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(0, c.profile, 320, 180, 20, 5));
  std::vector<Picture> pics = take(0, 11);
  ASSERT_EQ(pics.size(), 11u);
  for (size_t i = 0; i < pics.size(); ++i) {
    EXPECT_EQ(pics[i].seq, i) << "pictures are numbered without gaps";
    EXPECT_EQ(is_key(pics[i]), i % 5 == 0) << "picture " << i;
    if (i % 5 == 0) {
      EXPECT_EQ(pics[i].nal_types.front(), c.first_key_nal);
      EXPECT_TRUE(std::any_of(pics[i].nal_types.begin(), pics[i].nal_types.end(),
                              [&](int t) { return t == c.idr_nal || t == c.idr_nal_alt; }));
    }
  }
  EXPECT_EQ(probe(pics), std::string(c.codec) + ",320,180");
}

TEST_P(EncoderCodecTest, IdrRequestMakesTheNextPictureKey) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(0, GetParam().profile, 320, 180, 20, 50));
  std::vector<Picture> pics = take(0, 3);
  ASSERT_EQ(pics.size(), 3u);
  EXPECT_FALSE(is_key(pics[2]));
  ASSERT_EQ(IMP_Encoder_RequestIDR(0), 0);
  // Pictures already waiting in the stream buffer stay P pictures; a key
  // picture follows within the next few.
  std::vector<Picture> after = take(0, 4);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), is_key));
}

TEST_P(EncoderCodecTest, GopChangeTakesEffect) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(0, GetParam().profile, 320, 180, 20, 50));
  ASSERT_EQ(take(0, 2).size(), 2u);
  IMPEncoderGopAttr gop;
  ASSERT_EQ(IMP_Encoder_GetChnGopAttr(0, &gop), 0);
  EXPECT_EQ(gop.uGopLength, 50);
  gop.uGopLength = 4;
  ASSERT_EQ(IMP_Encoder_SetChnGopAttr(0, &gop), 0);
  std::vector<Picture> pics = take(0, 16);
  ASSERT_EQ(pics.size(), 16u);
  std::vector<size_t> keys;
  for (size_t i = 0; i < pics.size(); ++i)
    if (is_key(pics[i])) keys.push_back(i);
  ASSERT_GE(keys.size(), 3u);
  for (size_t k = 1; k < keys.size(); ++k) EXPECT_EQ(keys[k] - keys[k - 1], 4u);
}

TEST_P(EncoderCodecTest, BitRateChangeShowsInTheStreamSize) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(0, GetParam().profile, 320, 180, 20, 20, IMP_ENC_RC_MODE_CBR, 50));
  auto bytes = [](const std::vector<Picture> &pics) {
    return std::accumulate(pics.begin(), pics.end(), size_t{0},
                           [](size_t n, const Picture &p) { return n + p.bytes.size(); });
  };
  const size_t low = bytes(take(0, 20));
  ASSERT_EQ(IMP_Encoder_SetChnBitRate(0, 1000, 1000), 0);
  IMPEncoderChnAttr attr;
  ASSERT_EQ(IMP_Encoder_GetChnAttr(0, &attr), 0);
  EXPECT_EQ(attr.rcAttr.attrRcMode.attrCbr.uTargetBitRate, 1000u);
  const size_t high = bytes(take(0, 20));
  EXPECT_GT(high, low * 3) << "low " << low << " high " << high;
}

TEST_P(EncoderCodecTest, FrameRateChangeThinsThePictures) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(0, GetParam().profile, 320, 180, 20, 20));
  ASSERT_EQ(take(0, 2).size(), 2u);
  IMPEncoderFrmRate rate;
  ASSERT_EQ(IMP_Encoder_GetChnFrmRate(0, &rate), 0);
  EXPECT_EQ(rate.frmRateNum, 20u);
  rate.frmRateNum = 5;
  ASSERT_EQ(IMP_Encoder_SetChnFrmRate(0, &rate), 0);
  // Pictures captured after the change have all been through the new rate;
  // the ones still in the pipeline from before it are left out.
  const int64_t changed = static_cast<int64_t>(IMP_System_GetTimeStamp());
  std::vector<int64_t> kept;
  uint32_t last_seq = 0;
  for (int i = 0; i < 12 && kept.size() < 4; ++i) {
    Picture p;
    ASSERT_TRUE(take_one(0, p));
    if (p.timestamp_us <= changed) continue;
    if (!kept.empty()) {
      EXPECT_EQ(p.seq, last_seq + 1) << "picture " << kept.size();
    }
    last_seq = p.seq;
    kept.push_back(p.timestamp_us);
  }
  ASSERT_EQ(kept.size(), 4u);
  // Capture times follow the sensor's clock (20 pictures a second): at 5 a
  // second the channel keeps every fourth one. A picture lost while the codec
  // restarts on a loaded machine counts as kept; an encoder held back further
  // drops pictures beyond its short input queue: whole periods of the new
  // rate then go missing, never a picture between them.
  for (int64_t t : imp_host::encoder_lost_pictures(0))
    if (t > changed && t < kept.back()) kept.push_back(t);
  std::sort(kept.begin(), kept.end());
  for (size_t i = 1; i < kept.size(); ++i) {
    const int64_t gap = kept[i] - kept[i - 1];
    EXPECT_GT(gap, 0) << "picture " << i;
    EXPECT_EQ(gap % 200000, 0) << "picture " << i << ": " << gap;
  }
}

TEST_P(EncoderCodecTest, PacksWrapOverTheEndOfASmallStreamBuffer) {
  ASSERT_TRUE(bring_up());
  ASSERT_EQ(imp_host::set_stream_buffer_size(0, 16 * 1024), 0);
  ASSERT_TRUE(make_stream(0, GetParam().profile, 320, 180, 20, 10, IMP_ENC_RC_MODE_CBR, 600));
  std::vector<Picture> pics = take(0, 30);
  ASSERT_EQ(pics.size(), 30u);
  EXPECT_TRUE(std::any_of(pics.begin(), pics.end(), [](const Picture &p) { return p.wrapped; }));
  EXPECT_EQ(probe(pics), std::string(GetParam().codec) + ",320,180");
}

INSTANTIATE_TEST_SUITE_P(Codecs, EncoderCodecTest, ::testing::ValuesIn(kCodecs),
                         [](const auto &info) { return std::string(info.param.name); });

using EncoderTest = MediaRig;

TEST_F(EncoderTest, PollTimesOutAndGetFailsWhenNothingIsReady) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(0, IMP_ENC_PROFILE_AVC_BASELINE, 320, 180, 20, 20));
  ASSERT_EQ(IMP_Encoder_StopRecvPic(0), 0);
  // Drain whatever was encoded before the stop.
  for (;;) {
    IMPEncoderStream s;
    if (IMP_Encoder_GetStream(0, &s, true) != 0) break;
    ASSERT_EQ(IMP_Encoder_ReleaseStream(0, &s), 0);
  }
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(IMP_Encoder_PollingStream(0, 200), -1);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  // Get does not wait for a picture: none will come while the channel does
  // not receive, so any wait at all would last until the bound (far beyond
  // scheduling delays on a busy machine).
  IMPEncoderStream s;
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(IMP_Encoder_GetStream(0, &s, true), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(2));
}

TEST_F(EncoderTest, HeldPicturesAreReleasedInOrderOnly) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(0, IMP_ENC_PROFILE_AVC_BASELINE, 320, 180, 20, 20));
  IMPEncoderStream a, b;
  ASSERT_EQ(IMP_Encoder_PollingStream(0, kPictureWait), 0);
  ASSERT_EQ(IMP_Encoder_GetStream(0, &a, false), 0);
  ASSERT_EQ(IMP_Encoder_PollingStream(0, kPictureWait), 0);
  ASSERT_EQ(IMP_Encoder_GetStream(0, &b, false), 0);
  EXPECT_EQ(IMP_Encoder_ReleaseStream(0, &b), -1);
  EXPECT_EQ(IMP_Encoder_ReleaseStream(0, &a), 0);
  EXPECT_EQ(IMP_Encoder_ReleaseStream(0, &b), 0);
  EXPECT_EQ(IMP_Encoder_ReleaseStream(0, &b), -1);
}

TEST_F(EncoderTest, StopEndsPromptly) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(0, IMP_ENC_PROFILE_HEVC_MAIN, 640, 360, 20, 20));
  ASSERT_EQ(take(0, 2).size(), 2u);
  // Stopping waits at most for the picture being encoded, never for pictures
  // still queued or for a reader: the bound only catches such a wait, not
  // the encoder's speed (that is the benchmark's business).
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(IMP_Encoder_StopRecvPic(0), 0);
  EXPECT_EQ(IMP_Encoder_UnRegisterChn(0), 0);
  EXPECT_EQ(IMP_Encoder_DestroyChn(0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST_F(EncoderTest, SnapshotChannelGivesAJpegOfItsSize) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(make_stream(1, IMP_ENC_PROFILE_AVC_BASELINE, 640, 360, 15, 15));
  IMPEncoderChnAttr jpeg;
  ASSERT_EQ(IMP_Encoder_SetDefaultParam(&jpeg, IMP_ENC_PROFILE_JPEG, IMP_ENC_RC_MODE_FIXQP, 320, 180, 15, 1, 0, 0, 25, 0), 0);
  ASSERT_EQ(IMP_Encoder_CreateChn(2, &jpeg), 0);
  ASSERT_EQ(IMP_Encoder_RegisterChn(1, 2), 0);
  ASSERT_EQ(IMP_Encoder_StartRecvPic(2), 0);
  Picture pic;
  ASSERT_TRUE(take_one(2, pic));
  ASSERT_EQ(IMP_Encoder_StopRecvPic(2), 0);
  ASSERT_GE(pic.bytes.size(), 4u);
  EXPECT_EQ(pic.bytes[0], 0xFF);
  EXPECT_EQ(pic.bytes[1], 0xD8);
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  EXPECT_EQ(tjDecompressHeader3(tj, pic.bytes.data(), pic.bytes.size(), &w, &h, &sub, &cs), 0);
  tjDestroy(tj);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 180);
  // The video channel of the group kept running beside it.
  Picture video;
  EXPECT_TRUE(take_one(1, video));
}

struct BadAttrCase {
  const char *name;
  void (*spoil)(IMPEncoderChnAttr &);
};

void PrintTo(const BadAttrCase &c, std::ostream *os) { *os << c.name; }

const BadAttrCase kBadAttrs[] = {
    {"odd_width", [](IMPEncoderChnAttr &a) { a.encAttr.uWidth = 321; }},
    {"zero_height", [](IMPEncoderChnAttr &a) { a.encAttr.uHeight = 0; }},
    {"zero_frame_rate", [](IMPEncoderChnAttr &a) { a.rcAttr.outFrmRate.frmRateNum = 0; }},
    {"zero_gop", [](IMPEncoderChnAttr &a) { a.gopAttr.uGopLength = 0; }},
    {"unknown_mode", [](IMPEncoderChnAttr &a) { a.rcAttr.attrRcMode.rcMode = IMP_ENC_RC_MODE_INVALID; }},
    {"unknown_profile", [](IMPEncoderChnAttr &a) { a.encAttr.eProfile = static_cast<IMPEncoderProfile>(77); }},
};

class EncoderBadAttrTest : public MediaRig, public ::testing::WithParamInterface<BadAttrCase> {};

TEST_P(EncoderBadAttrTest, ChannelIsRefused) {
  ASSERT_TRUE(bring_up());
  IMPEncoderChnAttr a;
  ASSERT_EQ(IMP_Encoder_SetDefaultParam(&a, IMP_ENC_PROFILE_AVC_BASELINE, IMP_ENC_RC_MODE_CBR, 320, 180, 20, 1, 20, 1, -1, 300), 0);
  GetParam().spoil(a);
  EXPECT_EQ(IMP_Encoder_CreateChn(0, &a), -1);
}

INSTANTIATE_TEST_SUITE_P(Attrs, EncoderBadAttrTest, ::testing::ValuesIn(kBadAttrs),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imp_test
