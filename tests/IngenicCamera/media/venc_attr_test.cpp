// The media API attributes built from the camera parameters.
#include <gtest/gtest.h>

#include <string>

#include "camera_test_support.h"
#include "ingenic_venc.h"

namespace camd::test {
namespace {

// The sensor half of the input. Its 2304 x 1296 picture is the size a stream is measured against
// when the scaler is chosen; fields not set here are zero.
isp_info sensor_2304() {
  isp_info isp{};
  std::snprintf(isp.sensor_name, sizeof isp.sensor_name, "%s", "sc3335");
  isp.sersor_cubs_type = 1;
  isp.sersor_i2c_addr = 0x30;
  isp.width = 2304;
  isp.height = 1296;
  isp.source_frame = 20;
  return isp;
}

// Both channels share type, rate control and bit rate, but differ in size, frame rate and QP
// range, so a value taken from the wrong channel can be noticed. The lists are positional:
// reordering the members of venc_chn_info would silently shift these values.
venc_info two_streams(int type, int cvbr, int bitrate) {
  venc_info v{};
  v.channles = 2;
  // 25.9 is fractional so that truncation shows. The 50 comes out as the encoder level, 20 and 45
  // as the QP limits, and the last value as nrVBs.
  v.infos[0] = {1, 0, type, 20, 0, 0, 25.9f, bitrate, 1, 50, 2304, 1296, cvbr, 20, 45, 1};
  v.infos[1] = {1, 1, type, 20, 0, 0, 15.0f, bitrate, 1, 30, 640, 360, cvbr, 22, 47, 2};
  return v;
}

TEST(VencAttr, SensorDescriptionAndFrameSourceChannels) {
  const isp_info isp = sensor_2304();
  const venc_info v = two_streams(265, 8, 768);
  ingenic_video_attr a{};
  ASSERT_EQ(ingenic_venc_param_set(&a, &v, &isp), 0);
  EXPECT_STREQ(a.sensor.name, "sc3335");
  EXPECT_STREQ(a.sensor.i2c.type, "sc3335");
  EXPECT_EQ(a.sensor.i2c.addr, 0x30);
  EXPECT_EQ(a.sensor.cbus_type, 1);

  // Main stream at the sensor's own size: no scaler.
  const IMPFSChnAttr &m = a.fs_attr[0];
  EXPECT_EQ(m.picWidth, 2304);
  EXPECT_EQ(m.picHeight, 1296);
  EXPECT_EQ(m.scaler.enable, 0);
  EXPECT_EQ(m.outFrmRateNum, 25);  // truncated
  EXPECT_EQ(m.outFrmRateDen, 1);
  EXPECT_EQ(m.nrVBs, 1);
  EXPECT_EQ(m.pixFmt, PIX_FMT_NV12);
  EXPECT_EQ(m.type, FS_PHY_CHANNEL);

  // Sub stream: scaled from the whole sensor picture.
  const IMPFSChnAttr &s = a.fs_attr[1];
  EXPECT_EQ(s.scaler.enable, 1);
  EXPECT_EQ(s.scaler.outwidth, 640);
  EXPECT_EQ(s.scaler.outheight, 360);
  // Cropping is off, yet its rectangle is still filled with the whole sensor picture.
  EXPECT_EQ(s.crop.enable, 0);
  EXPECT_EQ(s.crop.width, 2304);
  EXPECT_EQ(s.crop.height, 1296);
  // The OR is 0 only if both offsets are 0.
  EXPECT_EQ(s.crop.left | s.crop.top, 0);
  EXPECT_EQ(s.nrVBs, 2);
}

TEST(VencAttr, ProfileByPayloadType) {
  const isp_info isp = sensor_2304();
  const struct {
    int type;
    IMPEncoderProfile profile;
  } cases[] = {{96, IMP_ENC_PROFILE_AVC_BASELINE}, {265, IMP_ENC_PROFILE_HEVC_MAIN}, {1002, IMP_ENC_PROFILE_JPEG}};
  // Rate control stays at 1 throughout, so only the payload type can change the profile. The level
  // is the record's own 50 for each type.
  for (const auto &c : cases) {
    const venc_info v = two_streams(c.type, 1, 500);
    ingenic_video_attr a{};
    ASSERT_EQ(ingenic_venc_param_set(&a, &v, &isp), 0) << c.type;
    EXPECT_EQ(a.enc_attr[0].encAttr.eProfile, c.profile) << c.type;
    EXPECT_EQ(a.enc_attr[1].encAttr.eProfile, c.profile) << c.type;
    EXPECT_EQ(a.enc_attr[0].encAttr.uLevel, 50) << c.type;
  }
}

// Only the channel of the unknown type is left without encoder attributes
// (its creation fails); the other channel is built all the same.
TEST_F(RootTest, UnknownPayloadTypeLeavesOnlyItsChannelUnbuilt) {
  LogCapture log(root);
  const isp_info isp = sensor_2304();
  // Spoiling channel 0 shows that the build goes on past a failure; spoiling channel 1 shows that
  // what was built before it is kept. 1 - bad is the index of the other channel.
  for (int bad : {0, 1}) {
    SCOPED_TRACE(bad);
    venc_info v = two_streams(265, 1, 500);
    v.infos[bad].type = 97;
    ingenic_video_attr a{};
    // A result of -1 does not mean that nothing was built: the other channel is complete, and even
    // the bad one has its frame source size.
    EXPECT_EQ(ingenic_venc_param_set(&a, &v, &isp), -1);
    EXPECT_TRUE(log.contains("venc type error [97]"));
    EXPECT_EQ(a.enc_attr[bad].encAttr.eProfile, 0);
    EXPECT_EQ(a.enc_attr[1 - bad].encAttr.eProfile, IMP_ENC_PROFILE_HEVC_MAIN);
    EXPECT_EQ(a.enc_attr[1 - bad].rcAttr.attrRcMode.rcMode, IMP_ENC_RC_MODE_CBR);
    EXPECT_EQ(a.fs_attr[bad].picWidth, v.infos[bad].width);
  }
}

struct RcCase {
  const char *name;
  int mode;
  // Expected values for a target of 1000: 1333 is four thirds of it, rounded down, and 2000 is
  // twice it. A 0 in the fixqp row, or as max_bitrate or psnr in the cbr row, stands for a value
  // that the mode's branch does not check.
  uint32_t max_bitrate, max_picture, options, psnr;
};

class RateControl : public ::testing::TestWithParam<RcCase> {};

TEST_P(RateControl, AttributesOfTheMode) {
  const RcCase &c = GetParam();
  const isp_info isp = sensor_2304();
  const venc_info v = two_streams(96, c.mode, 1000);
  ingenic_video_attr a{};
  ASSERT_EQ(ingenic_venc_param_set(&a, &v, &isp), 0);
  const IMPEncoderAttrRcMode &rc = a.enc_attr[0].rcAttr.attrRcMode;
  // The mode number of the camera settings is also the media API's number, so it must arrive
  // unchanged.
  EXPECT_EQ(rc.rcMode, c.mode);
  // Each mode has its own attribute member, so only the one that belongs to rcMode is read.
  switch (c.mode) {
    case 1:
      EXPECT_EQ(rc.attrCbr.uTargetBitRate, 1000u);
      EXPECT_EQ(rc.attrCbr.iInitialQP, -1);
      EXPECT_EQ(rc.attrCbr.iMinQP, 20);
      EXPECT_EQ(rc.attrCbr.iMaxQP, 45);
      EXPECT_EQ(rc.attrCbr.iIPDelta, -1);
      EXPECT_EQ(rc.attrCbr.iPBDelta, -1);
      EXPECT_EQ(rc.attrCbr.eRcOptions, c.options);
      EXPECT_EQ(rc.attrCbr.uMaxPictureSize, c.max_picture);
      break;
    case 2:
      EXPECT_EQ(rc.attrVbr.uTargetBitRate, 1000u);
      EXPECT_EQ(rc.attrVbr.uMaxBitRate, c.max_bitrate);
      EXPECT_EQ(rc.attrVbr.iMinQP, 20);
      EXPECT_EQ(rc.attrVbr.eRcOptions, c.options);
      EXPECT_EQ(rc.attrVbr.uMaxPictureSize, c.max_picture);
      break;
    case 4:
    case 8: {
      // One reference serves both capped modes, as they have the same fields. They differ only in
      // the expected picture limit, 2000 against 1333, and in the options, 17 against 1.
      const IMPEncoderAttrCappedVbr &r = c.mode == 4 ? rc.attrCappedVbr : rc.attrCappedQuality;
      EXPECT_EQ(r.uTargetBitRate, 1000u);
      EXPECT_EQ(r.uMaxBitRate, c.max_bitrate);
      EXPECT_EQ(r.iInitialQP, -1);
      EXPECT_EQ(r.iMaxQP, 45);
      EXPECT_EQ(r.eRcOptions, c.options);
      EXPECT_EQ(r.uMaxPictureSize, c.max_picture);
      EXPECT_EQ(r.uMaxPSNR, c.psnr);
      break;
    }
    default:
      // The fixed QP of 38 is found nowhere in the input: the record's limits of 20 and 45 and its
      // bit rate do not set it.
      EXPECT_EQ(rc.attrFixQp.iInitialQP, 38);
  }
}

// The name field becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, RateControl,
                         ::testing::Values(RcCase{"fixqp", 0, 0, 0, 0, 0}, RcCase{"cbr", 1, 0, 1333, 17, 0},
                                           RcCase{"vbr", 2, 1333, 1333, 17, 0},
                                           RcCase{"capped_vbr", 4, 1333, 2000, 17, 42},
                                           RcCase{"capped_quality", 8, 1333, 1333, 1, 42}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RootTest, UnsupportedRateControlLeavesTheChannelUnsetAndGoesOn) {
  LogCapture log(root);
  const isp_info isp = sensor_2304();
  venc_info v = two_streams(265, 3, 1000);
  // The valid channel comes after the bad one, so it is built only if the loop carries on.
  v.infos[1].cvbr = 1;
  ingenic_video_attr a{};
  // Unlike an unknown payload type, an unknown rate control does not fail the call; only the log
  // tells of it.
  EXPECT_EQ(ingenic_venc_param_set(&a, &v, &isp), 0);
  // 0 is what the cleared struct started with, but also the number of the fixed QP mode, so the
  // log checks below are what show the refusal.
  EXPECT_EQ(a.enc_attr[0].rcAttr.attrRcMode.rcMode, 0);
  EXPECT_EQ(a.enc_attr[0].rcAttr.attrRcMode.attrCbr.uTargetBitRate, 0u);
  EXPECT_EQ(a.enc_attr[1].rcAttr.attrRcMode.rcMode, IMP_ENC_RC_MODE_CBR);
  EXPECT_TRUE(log.contains("IMP_Error RcMode"));
  EXPECT_TRUE(log.contains("unsupported rcmode:3, we only support fixqp, cbr vbr and capped vbr"));
}

TEST(VencAttr, FrameRateAsAWholeNumber) {
  // Fractions are cut off, so 0.5 gives 0. Negative values and NaN give 0, and 1e20 ends at 1000;
  // converting NaN or a float beyond int's range directly would be undefined behaviour.
  const struct {
    float in;
    int out;
  } cases[] = {{25.9f, 25}, {1.0f, 1}, {0.5f, 0}, {-3.0f, 0}, {1e20f, 1000}, {__builtin_nanf(""), 0}};
  for (const auto &c : cases) EXPECT_EQ(ingenic_venc_fps(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace camd::test
