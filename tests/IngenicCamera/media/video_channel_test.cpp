// Encoder channels: creation with the settings' parameters, destruction,
// rebuild of one channel, the per-channel settings and the bind graph.
#include <imp/imp_encoder.h>
#include <imp/imp_framesource.h>
#include <imp/imp_system.h>

#include <string>

#include "video_fixture.h"

namespace camd::test {
namespace {

// The tests below reach each channel by number, 0 for the main stream and 1 for the sub stream.
// Those that only need channels to exist stop at init(); those that read frames use run(), which
// also binds and starts.
class VideoChannel : public VideoPipeline {};

// A query succeeds only for a channel that has been created, so its return code serves as the
// existence test and the filled-in status is thrown away.
bool channel_exists(int chn) {
  IMPEncoderChnStat stat{};
  return IMP_Encoder_Query(chn, &stat) == 0;
}

// The settings are changed between configure() and init(), because configure() replaces the whole
// parameter block and init() builds the channels from it.
TEST_F(VideoChannel, InitCreatesBothChannelsWithTheirSettings) {
  configure();
  param->venc_info.infos[0].cvbr = 1;  // CBR
  param->venc_info.infos[0].bitrate = 600;
  param->venc_info.infos[0].gop = 12;
  param->venc_info.infos[1].cvbr = 4;  // capped VBR
  param->venc_info.infos[1].bitrate = 300;
  init();
  ASSERT_TRUE(channel_exists(0));
  ASSERT_TRUE(channel_exists(1));

  IMPEncoderChnAttr a{};
  ASSERT_EQ(IMP_Encoder_GetChnAttr(0, &a), 0);
  EXPECT_EQ(a.encAttr.eProfile, IMP_ENC_PROFILE_HEVC_MAIN);
  EXPECT_EQ(a.encAttr.uWidth, 320);
  EXPECT_EQ(a.encAttr.uHeight, 180);
  // CBR takes 600 as its target; the picture size limit of 800 is the same figure times 4/3.
  EXPECT_EQ(a.rcAttr.attrRcMode.rcMode, IMP_ENC_RC_MODE_CBR);
  EXPECT_EQ(a.rcAttr.attrRcMode.attrCbr.uTargetBitRate, 600u);
  EXPECT_EQ(a.rcAttr.attrRcMode.attrCbr.uMaxPictureSize, 800u);
  EXPECT_EQ(a.rcAttr.outFrmRate.frmRateNum, 10u);
  EXPECT_EQ(a.gopAttr.uGopLength, 12);

  ASSERT_EQ(IMP_Encoder_GetChnAttr(1, &a), 0);
  // In capped mode the configured 300 leads to a maximum of 400, again times 4/3, while the
  // picture size limit of 600 is twice the setting.
  EXPECT_EQ(a.rcAttr.attrRcMode.rcMode, IMP_ENC_RC_MODE_CAPPED_VBR);
  EXPECT_EQ(a.rcAttr.attrRcMode.attrCappedVbr.uMaxBitRate, 400u);
  EXPECT_EQ(a.rcAttr.attrRcMode.attrCappedVbr.uMaxPictureSize, 600u);
  EXPECT_EQ(a.rcAttr.attrRcMode.attrCappedVbr.uMaxPSNR, 42);

  // The sub stream's size comes from the frame source, so its scaler must be on and its output
  // width must match the encoder's.
  IMPFSChnAttr fs{};
  ASSERT_EQ(IMP_FrameSource_GetChnAttr(1, &fs), 0);
  EXPECT_EQ(fs.picWidth, 160);
  EXPECT_EQ(fs.scaler.enable, 1);
  EXPECT_EQ(fs.outFrmRateNum, 15);
}

class StreamBuffers : public VideoPipeline, public ::testing::WithParamInterface<float> {};

TEST_P(StreamBuffers, CountFollowsTheMainFrameRate) {
  SmallStreams s;
  s.main_fps = GetParam();
  configure(s);
  init();
  for (int n = 0; n < 2; ++n) {
    // Both channels are expected to follow the main rate, the sub channel too. The comparison is
    // strict: 25 gives 3 buffers, exactly 20 gives 1.
    int count = 0;
    ASSERT_EQ(IMP_Encoder_GetMaxStreamCnt(n, &count), 0);
    EXPECT_EQ(count, GetParam() > 20.0f ? 3 : 1) << n;
  }
}

// Test names may hold only letters, digits and underscores, so 25.0f is cut to "25" before it
// becomes a suffix.
INSTANTIATE_TEST_SUITE_P(MainFps, StreamBuffers, ::testing::Values(25.0f, 20.0f),
                         [](const auto &info) { return std::to_string(static_cast<int>(info.param)); });

// Teardown runs stop, unbind, uninit and the rebuild runs init, bind, start, the exact reverse.
// The reader stays open across both, so the ring has to outlive the channel.
TEST_F(VideoChannel, UninitDestroysAndInitRebuildsOneChannel) {
  run();
  ASSERT_EQ(ingenic_video_channle_stop(1), 1);
  shm_stream_sync(readers[1]);  // frames of the old channel are not the point here
  ASSERT_EQ(ingenic_system_channle_unbind(1), 1);
  ASSERT_EQ(ingenic_video_channle_uninit(1), 1);
  EXPECT_FALSE(channel_exists(1));
  EXPECT_TRUE(channel_exists(0));

  // New settings for the sub stream take effect in the rebuilt channel.
  param->venc_info.infos[1].type = 96;
  param->venc_info.infos[1].width = 192;
  param->venc_info.infos[1].height = 108;
  ASSERT_EQ(ingenic_video_channle_init(1), 1);
  ASSERT_EQ(ingenic_system_channle_bind(1), 1);
  ASSERT_EQ(ingenic_video_channle_start(1), 1);
  IMPEncoderChnAttr a{};
  ASSERT_EQ(IMP_Encoder_GetChnAttr(1, &a), 0);
  EXPECT_EQ(a.encAttr.eProfile, IMP_ENC_PROFILE_AVC_BASELINE);

  RingFrame f;
  // Type 96 and width 192 mark this frame as the new channel's, since the old one gave 265 and
  // 160. It must be a key frame, or a decoder could not begin with it.
  ASSERT_TRUE(next(1, &f));
  EXPECT_EQ(f.info.type, 96);
  EXPECT_EQ(f.info.width, 192u);
  EXPECT_EQ(f.info.is_key, 1);
  // The main stream kept running throughout.
  ASSERT_TRUE(next(0, &f));
  EXPECT_EQ(f.info.type, 265);
}

TEST_F(VideoChannel, FailedCreationIsReportedAndLeavesNothingBehind) {
  configure();
  init();
  LogCapture log(root);
  // The channel is removed first so that each init below really attempts a creation. It was never
  // bound, so no unbind is needed here.
  ASSERT_EQ(ingenic_video_channle_uninit(1), 1);
  param->venc_info.infos[1].width = 4000;  // larger than the sensor: refused by the frame source
  EXPECT_EQ(ingenic_video_channle_init(1), 0);
  EXPECT_TRUE(log.contains("ingenic_venc_Init faild, nChn:1"));
  // The width goes back to a valid value, leaving the rate control as the only reason for the
  // second refusal.
  param->venc_info.infos[1].width = 160;
  param->venc_info.infos[1].cvbr = 3;  // no such rate control: the defaults are refused
  EXPECT_EQ(ingenic_video_channle_init(1), 0);
  // A good setting afterwards builds the channel: nothing of the failures stayed.
  param->venc_info.infos[1].cvbr = 2;
  EXPECT_EQ(ingenic_video_channle_init(1), 1);
  EXPECT_TRUE(channel_exists(1));
}

TEST_F(VideoChannel, SettingsOfARunningChannel) {
  configure();
  param->venc_info.infos[0].cvbr = 1;
  run();
  int v = 0;
  int w = 0;
  EXPECT_EQ(ingenic_venc_SetGop(0, 7), 1);
  EXPECT_EQ(ingenic_venc_GetGop(0, &v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(ingenic_venc_SetFrmRate(0, 5), 1);
  EXPECT_EQ(ingenic_venc_GetFrmRate(0, &v), 1);
  EXPECT_EQ(v, 5);
  // The maximum of 500 is accepted but not kept under CBR; on channel 1 below, the pair 200 and
  // 260 reads back whole.
  EXPECT_EQ(ingenic_venc_SetBitRate(0, 400, 500), 1);
  EXPECT_EQ(ingenic_venc_GetBitRate(0, &v, &w), 1);
  EXPECT_EQ(v, 400);
  EXPECT_EQ(w, 0);  // CBR has no maximum
  EXPECT_EQ(ingenic_venc_SetBitRate(1, 200, 260), 1);
  EXPECT_EQ(ingenic_venc_GetBitRate(1, &v, &w), 1);  // capped quality
  EXPECT_EQ(v, 200);
  EXPECT_EQ(w, 260);
  EXPECT_EQ(ingenic_video_force_IDR(1), 1);
  // Channels 5 and 6 do not exist. These functions report failure as 0 and success as 1, the
  // opposite of the IMP calls.
  EXPECT_EQ(ingenic_venc_SetGop(5, 7), 0);
  EXPECT_EQ(ingenic_video_force_IDR(6), 0);
}

TEST_F(VideoChannel, BindGraphRoutesEachStreamToItsEncoder) {
  init();
  LogCapture log(root);
  EXPECT_EQ(ingenic_system_channle_bind(2), 0);
  EXPECT_TRUE(log.contains("unkown nChn:2"));
  ASSERT_EQ(ingenic_system_channle_bind(0), 1);
  ASSERT_EQ(ingenic_system_channle_bind(1), 1);
  // The links are in place: binding them again is refused, unbinding works once.
  IMPCell fs1{DEV_ID_FS, 1, 0};
  IMPCell ivs{DEV_ID_IVS, 0, 0};
  // Binding channel 1 also linked frame source 1 to the IVS group, which is why a direct bind of
  // the same pair must fail.
  EXPECT_NE(IMP_System_Bind(&fs1, &ivs), 0);
  EXPECT_EQ(ingenic_system_channle_bind(0), 0);
  EXPECT_TRUE(log.contains("Bind FrameSource channel and OSD failed"));
  EXPECT_EQ(ingenic_system_channle_unbind(1), 1);
  EXPECT_EQ(ingenic_system_channle_unbind(1), 0);
  EXPECT_TRUE(log.contains("UnBind OSD and Encoder failed"));
  // This test binds by hand and leaves the fixture's bound flag false, so TearDown will not undo
  // the link of channel 0.
  EXPECT_EQ(ingenic_system_channle_unbind(0), 1);
}

TEST_F(VideoChannel, UnknownSensorRefusesToStart) {
  SmallStreams s;
  s.sensor = "ov9999";
  configure(s);
  EXPECT_EQ(param->isp_info.width, 0);
  EXPECT_FALSE(run());
  RingFrame f;
  // No frame is expected, so the wait is cut to 300 ms; the default would hold the test for its
  // full 20 seconds.
  EXPECT_FALSE(next(0, &f, std::chrono::milliseconds(300)));
}

TEST_F(VideoChannel, ChannelCountBeyondTwoIsHeldToTwo) {
  configure();
  param->venc_info.channles = 9;
  EXPECT_TRUE(run());
  EXPECT_EQ(ingenic_video_channel_count(), 2);
  RingFrame f;
  // A frame from channel 1 shows that the limit still leaves the second stream working.
  EXPECT_TRUE(next(1, &f));
}

}  // namespace
}  // namespace camd::test
