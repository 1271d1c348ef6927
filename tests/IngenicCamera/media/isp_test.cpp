// ISP bring-up and image controls, checked at the media API stand-in.
#include <imp/imp_isp.h>

#include "ingenic_isp.h"
#include "video_fixture.h"

namespace camd::test {
namespace {

// Adds nothing to VideoPipeline but a suite name. A setting meant for bring-up goes into param
// after configure() and before init(), because init() is what carries it to the ISP.
class Isp : public VideoPipeline {};

TEST_F(Isp, BringUpAppliesTheStartUpImageSettings) {
  configure();
  param->isp_info.flicker_mode = 1;
  init();
  unsigned char v = 0;
  ASSERT_EQ(IMP_ISP_Tuning_GetBrightness(&v), 0);
  EXPECT_EQ(v, 128);
  ASSERT_EQ(IMP_ISP_Tuning_GetSharpness(&v), 0);
  EXPECT_EQ(v, 128);
  uint32_t num = 0;
  uint32_t den = 0;
  ASSERT_EQ(IMP_ISP_Tuning_GetSensorFPS(&num, &den), 0);
  // The rate comes back as a fraction, so the quotient is compared and not num alone: 20/1 and
  // 40/2 both pass.
  EXPECT_EQ(num / den, 20u);
  int flicker = -1;
  EXPECT_EQ(ingenic_isp_GetFlickerMode(&flicker), 1);
  EXPECT_EQ(flicker, 1);
}

// Only the ISP's own anti-flicker modes reach it: a mode from a file is never
// cast into its enumeration unchecked.
TEST_F(Isp, FlickerModeOutsideTheIspsModesIsRefused) {
  configure();
  param->isp_info.flicker_mode = 7;
  init();
  int flicker = -1;
  EXPECT_EQ(ingenic_isp_GetFlickerMode(&flicker), 1);
  EXPECT_EQ(flicker, 0);
  // The flicker setter answers 1 for applied and 0 for refused, the reverse of the IMP calls,
  // where 0 is success. The values lie on both sides of the accepted 0 to 2.
  for (int mode : {-1, 3, 7}) EXPECT_EQ(ingenic_isp_SetFlickerMode(mode), 0) << mode;
  EXPECT_EQ(ingenic_isp_SetFlickerMode(2), 1);
  EXPECT_EQ(ingenic_isp_GetFlickerMode(&flicker), 1);
  EXPECT_EQ(flicker, 2);
}

TEST_F(Isp, RunningModeDayNightAndRefusal) {
  init();
  IMPISPRunningMode m{};
  EXPECT_EQ(Ingenic_System_Isp_Mode_Set(1), 1);
  ASSERT_EQ(IMP_ISP_Tuning_GetISPRunningMode(&m), 0);
  EXPECT_EQ(m, IMPISP_RUNNING_MODE_NIGHT);
  // Tried while night mode is on, so that a fallback to day for the unknown value 2 would show in
  // the next reading.
  EXPECT_EQ(Ingenic_System_Isp_Mode_Set(2), 0);
  ASSERT_EQ(IMP_ISP_Tuning_GetISPRunningMode(&m), 0);
  EXPECT_EQ(m, IMPISP_RUNNING_MODE_NIGHT);  // nothing applied
  EXPECT_EQ(Ingenic_System_Isp_Mode_Set(0), 1);
  ASSERT_EQ(IMP_ISP_Tuning_GetISPRunningMode(&m), 0);
  EXPECT_EQ(m, IMPISP_RUNNING_MODE_DAY);
}

TEST_F(Isp, FlipAndMirrorReachTheSensor) {
  init();
  // The cases share one pipeline, each starting from the flags the last one left, so {0, 0} also
  // proves that a set flag is cleared. A flip of 2 reads back as 1.
  const struct {
    int flip, mirror, vflip, hflip;
  } cases[] = {{2, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  for (const auto &c : cases) {
    ASSERT_EQ(ingenic_isp_Setflip(c.flip, c.mirror), 1);
    int v = -1;
    int h = -1;
    EXPECT_EQ(ingenic_isp_GetVflip(&v), 1);
    EXPECT_EQ(ingenic_isp_GetHflip(&h), 1);
    EXPECT_EQ(v, c.vflip) << c.flip << c.mirror;
    EXPECT_EQ(h, c.hflip) << c.flip << c.mirror;
  }
}

// Mode as the viewer sees it -> flags at the ISP and in the settings.
struct MirrorCase {
  const char *sensor;  // sc3335 is mounted upside down, sc2335 upright
  // On the upright sensor mode 1 is hflip and mode 2 is vflip; on the upside-down one both flags
  // are inverted, so mode 1 gives vflip 1, hflip 0. Mode 9 acts as 3.
  int mode, vflip, hflip;
};

// The TEST_F cases on this class carry no parameter, so they must not call GetParam().
class MirrorFlip : public VideoPipeline, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(MirrorFlip, ModeMapsThroughTheMountingOfTheSensor) {
  const MirrorCase &c = GetParam();
  SmallStreams s;
  s.sensor = c.sensor;
  configure(s);
  init();
  ASSERT_EQ(ingenic_video_mirror_flip_set(-1, c.mode), 1);
  int v = -1;
  int h = -1;
  ingenic_isp_GetVflip(&v);
  ingenic_isp_GetHflip(&h);
  EXPECT_EQ(v, c.vflip);
  EXPECT_EQ(h, c.hflip);
  // Channel -1 addresses both streams, so each record must hold the flags now at the ISP.
  for (const venc_chn_info &i : param->venc_info.infos) {
    EXPECT_EQ(i.flip, c.vflip);
    EXPECT_EQ(i.mirror, c.hflip);
  }
  int back = -1;
  EXPECT_EQ(ingenic_video_mirror_flip_get(-1, &back), 1);
  EXPECT_EQ(back, c.mode > 3 ? 3 : c.mode);
}

INSTANTIATE_TEST_SUITE_P(Table, MirrorFlip,
                         ::testing::Values(MirrorCase{"sc2335", 0, 0, 0}, MirrorCase{"sc2335", 1, 0, 1},
                                           MirrorCase{"sc2335", 2, 1, 0}, MirrorCase{"sc2335", 3, 1, 1},
                                           MirrorCase{"sc2335", 9, 1, 1}, MirrorCase{"sc3335", 0, 1, 1},
                                           MirrorCase{"sc3335", 1, 1, 0}, MirrorCase{"sc3335", 2, 0, 1},
                                           MirrorCase{"sc3335", 3, 0, 0}));

TEST_F(MirrorFlip, InitReappliesTheStoredFlags) {
  configure();  // sc3335: defaults mirror = flip = 1, the upright picture
  init();
  // No set call comes before these readings, so two ones can only stem from init() applying the
  // stored flags.
  int v = -1;
  int h = -1;
  ingenic_isp_GetVflip(&v);
  ingenic_isp_GetHflip(&h);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(h, 1);
}

TEST_F(MirrorFlip, OneChannelSetStoresIntoTheMainStreamOnly) {
  SmallStreams s;
  s.sensor = "sc2335";
  configure(s);
  init();
  ASSERT_EQ(ingenic_video_mirror_flip_set(1, 2), 1);
  // Channel 1 was named, yet the flag is stored in infos[0], and infos[1] keeps its 0.
  EXPECT_EQ(param->venc_info.infos[0].flip, 1);
  EXPECT_EQ(param->venc_info.infos[1].flip, 0);
  // Flags that are not 0 or 1 match no mode: the output stays.
  param->venc_info.infos[0].flip = 5;
  int mode = 42;
  // A bad flag in infos[0] alone fails the read, and 42 is no mode, so an overwritten output would
  // show.
  EXPECT_EQ(ingenic_video_mirror_flip_get(-1, &mode), 0);
  EXPECT_EQ(mode, 42);
}

TEST_F(Isp, ReadingsOfExposureAndWhiteBalance) {
  init();
  int ev = -1;
  int r = -1;
  int b = -1;
  EXPECT_EQ(ingenic_isp_GetExpo(&ev), 0);
  EXPECT_EQ(ingenic_isp_GetWB(&r, &b), 0);
  EXPECT_GT(r, 0);
  EXPECT_GT(b, 0);
}

TEST_F(Isp, ControlsFailBeforeBringUp) {
  LogCapture log(root);
  // Mode 1 is a valid mode, so this failure comes from the media API not being up, as the log line
  // confirms. Failure is 0 for the two setters but -1 for GetExpo.
  EXPECT_EQ(ingenic_isp_SetFlickerMode(1), 0);
  EXPECT_TRUE(log.contains("IMP_ISP_Tuning_SetAntiFlickerAttr faild"));
  int ev = 0;
  EXPECT_EQ(ingenic_isp_GetExpo(&ev), -1);
  EXPECT_EQ(Ingenic_System_Isp_Mode_Set(1), 0);
}

}  // namespace
}  // namespace camd::test
