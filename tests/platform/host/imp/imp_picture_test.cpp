// The synthetic sensor, frame-source channels, OSD and bind routing of the
// media stand-in.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstring>

#include "imp_host.h"
#include "media_rig.h"

namespace imp_test {
namespace {

using Clock = std::chrono::steady_clock;

enum Quadrant { kRed, kGreen, kBlue, kYellow, kGrey };

// The quadrant colour at (x, y) of an NV12 picture, by its chroma.
Quadrant colour_at(const IMPFrameInfo &f, int x, int y) {
  const auto *p = reinterpret_cast<const uint8_t *>(f.virAddr);
  const uint8_t *c = p + static_cast<size_t>(f.width) * f.height + static_cast<size_t>(y / 2) * f.width + (x & ~1);
  const int u = c[0], v = c[1];
  if (std::abs(u - 128) < 8 && std::abs(v - 128) < 8) return kGrey;
  if (v > 200) return kRed;
  if (u > 200) return kBlue;
  if (u < 30) return kYellow;
  return kGreen;
}

// Figures of a part of a picture.
struct Figures {
  double luma = 0;     // mean
  double texture = 0;  // mean difference of neighbouring luma values
  double colour = 0;   // mean distance of the chroma from grey
};

class PictureRig : public MediaRig {
 protected:
  // Frame source 0 at w x h and fps, enabled, keeping pictures for GetFrame.
  bool raw_channel(int w, int h, int fps) {
    IMPFSChnAttr a = fs_attr(w, h, sensor_w, sensor_h, fps);
    return IMP_FrameSource_CreateChn(0, &a) == 0 && IMP_FrameSource_SetFrameDepth(0, 4) == 0 &&
           IMP_FrameSource_EnableChn(0) == 0;
  }
  // Colours at the four quadrant centres of the next picture.
  std::array<Quadrant, 4> corners() {
    IMPFrameInfo *f = nullptr;
    // Skip pictures made before the last setting.
    for (int i = 0; i < 5; ++i) {
      if (IMP_FrameSource_GetFrame(0, &f) != 0) return {};
      if (i < 4) IMP_FrameSource_ReleaseFrame(0, f);
    }
    const int w = static_cast<int>(f->width), h = static_cast<int>(f->height);
    std::array<Quadrant, 4> q{colour_at(*f, w / 4, h / 4), colour_at(*f, 3 * w / 4, h / 4),
                              colour_at(*f, w / 4, 3 * h / 4), colour_at(*f, 3 * w / 4, 3 * h / 4)};
    IMP_FrameSource_ReleaseFrame(0, f);
    return q;
  }
  // Figures of the top-right (green) quadrant of the next picture taken
  // after the last setting.
  Figures green_quadrant() {
    IMPFrameInfo *f = nullptr;
    for (int i = 0; i < 5; ++i) {
      if (IMP_FrameSource_GetFrame(0, &f) != 0) return {};
      if (i < 4) IMP_FrameSource_ReleaseFrame(0, f);
    }
    const int w = static_cast<int>(f->width), h = static_cast<int>(f->height);
    const auto *y = reinterpret_cast<const uint8_t *>(f->virAddr);
    const uint8_t *c = y + static_cast<size_t>(w) * h;
    Figures out;
    int n = 0;
    for (int row = h / 16; row < h * 3 / 8; ++row) {
      for (int x = w * 5 / 8; x < w * 15 / 16; ++x) {
        const uint8_t *p = y + static_cast<size_t>(row) * w + x;
        out.luma += p[0];
        out.texture += std::abs(p[1] - p[0]) + std::abs(p[w] - p[0]);
        const uint8_t *uv = c + static_cast<size_t>(row / 2) * w + (x & ~1);
        out.colour += std::abs(uv[0] - 128) + std::abs(uv[1] - 128);
        ++n;
      }
    }
    IMP_FrameSource_ReleaseFrame(0, f);
    out.luma /= n;
    out.texture /= n;
    out.colour /= n;
    return out;
  }
};

struct OrientationCase {
  const char *name;
  const char *sensor;
  int width, height;  // the sensor's
  bool vflip, hflip, night;
  std::array<Quadrant, 4> expected;
};

void PrintTo(const OrientationCase &c, std::ostream *os) { *os << c.name; }

// jxf23 sits upright on the board, sc3335 upside down: without flips it shows
// the scene turned, and both flips (the camera's setting for it) set it upright.
const OrientationCase kOrientations[] = {
    {"upright", "jxf23", 1920, 1080, false, false, false, {kRed, kGreen, kBlue, kYellow}},
    {"mirrored", "jxf23", 1920, 1080, false, true, false, {kGreen, kRed, kYellow, kBlue}},
    {"flipped", "jxf23", 1920, 1080, true, false, false, {kBlue, kYellow, kRed, kGreen}},
    {"turned", "jxf23", 1920, 1080, true, true, false, {kYellow, kBlue, kGreen, kRed}},
    {"night", "jxf23", 1920, 1080, false, false, true, {kGrey, kGrey, kGrey, kGrey}},
    {"mounted_upside_down", "sc3335", 2304, 1296, false, false, false, {kYellow, kBlue, kGreen, kRed}},
    {"mounted_upside_down_flipped_back", "sc3335", 2304, 1296, true, true, false, {kRed, kGreen, kBlue, kYellow}},
    {"mounted_upside_down_flipped_only", "sc3335", 2304, 1296, true, false, false, {kGreen, kRed, kYellow, kBlue}},
};

class OrientationTest : public PictureRig, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(OrientationTest, IspSettingsShowInThePicture) {
  const OrientationCase &c = GetParam();
  root.write("/proc/jz/sinfo/info", std::string("sensor :") + c.sensor + "\n");
  sensor_w = c.width;
  sensor_h = c.height;
  ASSERT_TRUE(bring_up(c.sensor));
  ASSERT_TRUE(raw_channel(320, 180, 20));
  ASSERT_EQ(IMP_ISP_Tuning_SetISPVflip(c.vflip ? IMPISP_TUNING_OPS_MODE_ENABLE : IMPISP_TUNING_OPS_MODE_DISABLE), 0);
  ASSERT_EQ(IMP_ISP_Tuning_SetISPHflip(c.hflip ? IMPISP_TUNING_OPS_MODE_ENABLE : IMPISP_TUNING_OPS_MODE_DISABLE), 0);
  ASSERT_EQ(IMP_ISP_Tuning_SetISPRunningMode(c.night ? IMPISP_RUNNING_MODE_NIGHT : IMPISP_RUNNING_MODE_DAY), 0);
  EXPECT_EQ(corners(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Isp, OrientationTest, ::testing::ValuesIn(kOrientations),
                         [](const auto &info) { return std::string(info.param.name); });

// The ISP's picture controls show in the sensor's picture: a recording tells
// which setting was in force.
struct ControlCase {
  const char *name;
  int (*set)(unsigned char);
  unsigned char value;
  double Figures::*figure;
  bool higher;  // than at the middle setting (128)
};

void PrintTo(const ControlCase &c, std::ostream *os) { *os << c.name; }

const ControlCase kControls[] = {
    {"brighter", IMP_ISP_Tuning_SetBrightness, 200, &Figures::luma, true},
    {"darker", IMP_ISP_Tuning_SetBrightness, 40, &Figures::luma, false},
    {"more_contrast", IMP_ISP_Tuning_SetContrast, 255, &Figures::texture, true},
    {"less_contrast", IMP_ISP_Tuning_SetContrast, 20, &Figures::texture, false},
    {"more_colour", IMP_ISP_Tuning_SetSaturation, 200, &Figures::colour, true},
    {"less_colour", IMP_ISP_Tuning_SetSaturation, 30, &Figures::colour, false},
    {"sharper", IMP_ISP_Tuning_SetSharpness, 255, &Figures::texture, true},
    {"softer", IMP_ISP_Tuning_SetSharpness, 0, &Figures::texture, false},
};

class PictureControlTest : public PictureRig, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(PictureControlTest, SettingShowsInThePicture) {
  const ControlCase &c = GetParam();
  root.write("/proc/jz/sinfo/info", "sensor :jxq03\n");  // upright on the board
  ASSERT_TRUE(bring_up("jxq03"));
  ASSERT_TRUE(raw_channel(320, 180, 20));
  const Figures middle = green_quadrant();
  ASSERT_EQ(c.set(c.value), 0);
  const Figures changed = green_quadrant();
  if (c.higher) {
    EXPECT_GT(changed.*c.figure, middle.*c.figure * 1.2 + 1);
  } else {
    EXPECT_LT(changed.*c.figure * 1.2 + 1, middle.*c.figure);
  }
  // Back in the middle, the picture is as drawn.
  ASSERT_EQ(c.set(128), 0);
  EXPECT_NEAR(green_quadrant().*c.figure, middle.*c.figure, middle.*c.figure * 0.1 + 0.5);
}

INSTANTIATE_TEST_SUITE_P(Isp, PictureControlTest, ::testing::ValuesIn(kControls),
                         [](const auto &info) { return std::string(info.param.name); });

using FrameSourceTest = PictureRig;

TEST_F(FrameSourceTest, PicturesComeAtTheChannelSizeAndRate) {
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(raw_channel(640, 360, 10));
  IMPFrameInfo *f = nullptr;
  int64_t last = 0;
  // A picture whose capture the sensor thread got to only after the media
  // clock started (a loaded machine) carries the clock's start, 0: its
  // capture time is not known, so it does not count.
  for (int late = 0; late < 10; ++late) {
    ASSERT_EQ(IMP_FrameSource_GetFrame(0, &f), 0);
    if (f->timeStamp != 0) break;
    ASSERT_EQ(IMP_FrameSource_ReleaseFrame(0, f), 0);
  }
  ASSERT_NE(f->timeStamp, int64_t{0});
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      ASSERT_EQ(IMP_FrameSource_GetFrame(0, &f), 0);
    }
    EXPECT_EQ(f->width, 640u);
    EXPECT_EQ(f->height, 360u);
    EXPECT_EQ(f->size, 640u * 360 * 3 / 2);
    // Capture times follow the sensor's clock (20 a second): the channel
    // keeps every second picture. A reader held back by a loaded machine
    // loses the oldest beyond the channel's depth: whole periods of the
    // channel go missing then, never a picture between them.
    if (i > 0) {
      EXPECT_GT(f->timeStamp - last, 0) << "picture " << i;
      EXPECT_EQ((f->timeStamp - last) % 100000, 0) << "picture " << i << ": " << f->timeStamp - last;
    }
    last = f->timeStamp;
    ASSERT_EQ(IMP_FrameSource_ReleaseFrame(0, f), 0);
  }
  std::vector<uint8_t> snap(320 * 180 * 3 / 2);
  IMPFrameInfo info;
  EXPECT_EQ(IMP_FrameSource_SnapFrame(0, PIX_FMT_NV12, 320, 180, snap.data(), &info), 0);
  EXPECT_EQ(info.width, 320u);
}

TEST_F(FrameSourceTest, GetFrameFailsWithoutFrameDepth) {
  ASSERT_TRUE(bring_up());
  IMPFSChnAttr a = fs_attr(320, 180, sensor_w, sensor_h, 20);
  ASSERT_EQ(IMP_FrameSource_CreateChn(0, &a), 0);
  ASSERT_EQ(IMP_FrameSource_EnableChn(0), 0);
  IMPFrameInfo *f = nullptr;
  EXPECT_EQ(IMP_FrameSource_GetFrame(0, &f), -1);
}

struct SensorCase {
  const char *info_text;
  const char *added;
  bool accepted;
  int width, height;
};

void PrintTo(const SensorCase &c, std::ostream *os) { *os << c.added << " on " << c.info_text; }

const SensorCase kSensors[] = {
    {"sensor :sc3335\n", "sc3335", true, 2304, 1296},
    {"sensor :jxq03p\n", "jxq03p", true, 2304, 1296},
    {"sensor :gc2053\n", "gc2053", true, 1920, 1080},
    {"sensor :gc4653\n", "gc4653", true, 2560, 1440},
    {"sensor :gc2053\n", "sc3335", false, 0, 0},  // not the fitted sensor
    {"sensor :ov9999\n", "ov9999", false, 0, 0},  // unknown model
    {"", "sc3335", false, 0, 0},                   // no sensor detected
};

class SensorTest : public MediaRig, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(SensorTest, OnlyTheFittedSensorIsAccepted) {
  const SensorCase &c = GetParam();
  root.write("/proc/jz/sinfo/info", c.info_text);
  ASSERT_EQ(IMP_ISP_Open(), 0);
  IMPSensorInfo info = sensor_info(c.added);
  ASSERT_EQ(IMP_ISP_AddSensor(&info), c.accepted ? 0 : -1);
  if (!c.accepted) return;
  ASSERT_EQ(IMP_ISP_EnableSensor(), 0);
  ASSERT_EQ(IMP_System_Init(), 0);
  IMPFSChnAttr full = fs_attr(c.width, c.height, c.width, c.height, 20);
  EXPECT_EQ(IMP_FrameSource_CreateChn(0, &full), 0);
  IMPFSChnAttr larger = fs_attr(c.width + 2, c.height, c.width, c.height, 20);
  EXPECT_EQ(IMP_FrameSource_CreateChn(1, &larger), -1);
}

INSTANTIATE_TEST_SUITE_P(Sensors, SensorTest, ::testing::ValuesIn(kSensors));

TEST_F(MediaRig, DefaultRootFitsTheSc3335) {
  EXPECT_NE(root.read("/proc/jz/sinfo/info").find("sc3335"), std::string::npos);
  EXPECT_TRUE(bring_up("sc3335"));
}

TEST_F(MediaRig, CallsInTheWrongOrderFail) {
  IMPSensorInfo info = sensor_info("sc3335");
  EXPECT_EQ(IMP_ISP_AddSensor(&info), -1);  // ISP not open
  ASSERT_EQ(IMP_ISP_Open(), 0);
  EXPECT_EQ(IMP_System_Init(), -1);  // no sensor
  ASSERT_EQ(IMP_ISP_AddSensor(&info), 0);
  EXPECT_EQ(IMP_ISP_Tuning_SetISPHflip(IMPISP_TUNING_OPS_MODE_ENABLE), -1);  // tuning off
  ASSERT_EQ(IMP_ISP_EnableSensor(), 0);
  IMPFSChnAttr a = fs_attr(320, 180, 2304, 1296, 20);
  EXPECT_EQ(IMP_FrameSource_CreateChn(0, &a), -1);  // system not up
  EXPECT_EQ(IMP_Encoder_CreateGroup(0), -1);
  ASSERT_EQ(IMP_System_Init(), 0);
  EXPECT_EQ(IMP_FrameSource_CreateChn(0, &a), 0);
}

// Bind routing: pictures reach an encoder only along bindings.
class BindTest : public MediaRig {
 protected:
  // Frame source 1 and a started H.264 channel in encoder group 1, unbound.
  void SetUp() override {
    ASSERT_TRUE(bring_up());
    IMPFSChnAttr fs = fs_attr(320, 180, sensor_w, sensor_h, 20);
    IMPEncoderChnAttr enc;
    ASSERT_EQ(IMP_FrameSource_CreateChn(1, &fs), 0);
    ASSERT_EQ(IMP_Encoder_CreateGroup(1), 0);
    ASSERT_EQ(IMP_Encoder_SetDefaultParam(&enc, IMP_ENC_PROFILE_AVC_BASELINE, IMP_ENC_RC_MODE_CBR, 320, 180, 20, 1, 20, 1, -1, 300), 0);
    ASSERT_EQ(IMP_Encoder_CreateChn(1, &enc), 0);
    ASSERT_EQ(IMP_Encoder_RegisterChn(1, 1), 0);
    ASSERT_EQ(IMP_FrameSource_EnableChn(1), 0);
    ASSERT_EQ(IMP_Encoder_StartRecvPic(1), 0);
  }
  // Drains what is waiting, then sees whether new pictures come.
  bool flowing() {
    drain();
    Picture p;
    return take_one(1, p) && take_one(1, p);
  }
  void drain() {
    IMPEncoderStream s;
    while (IMP_Encoder_GetStream(1, &s, false) == 0) IMP_Encoder_ReleaseStream(1, &s);
  }
  // Pictures that still come out once the chain is cut, however long each
  // takes: those in the encoder's short input queue, the one it is encoding
  // and one the sensor was handing over as the cut came. A chain that is not
  // cut goes past that at once; one that is ends with a quiet second.
  static constexpr int kInFlight = 4;
  int pictures_after_the_cut() {
    drain();
    int n = 0;
    Picture p;
    while (n <= kInFlight && take_one(1, p, 1000)) ++n;
    return n;
  }
  IMPCell fs{DEV_ID_FS, 1, 0}, ivs{DEV_ID_IVS, 0, 0}, osd{DEV_ID_OSD, 1, 0}, enc{DEV_ID_ENC, 1, 0};
};

TEST_F(BindTest, PicturesFollowTheBindings) {
  EXPECT_EQ(IMP_Encoder_PollingStream(1, 300), -1) << "nothing bound, nothing encoded";
  ASSERT_EQ(IMP_System_Bind(&fs, &ivs), 0);
  ASSERT_EQ(IMP_System_Bind(&ivs, &osd), 0);
  EXPECT_EQ(IMP_Encoder_PollingStream(1, 300), -1) << "the chain does not reach the encoder yet";
  ASSERT_EQ(IMP_System_Bind(&osd, &enc), 0);
  EXPECT_TRUE(flowing());
  const auto edges = imp_host::bindings();
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[2].second.deviceID, DEV_ID_ENC);
  ASSERT_EQ(IMP_System_UnBind(&ivs, &osd), 0);
  EXPECT_LE(pictures_after_the_cut(), kInFlight);
}

TEST_F(BindTest, WrongBindingsAreRefused) {
  IMPCell enc0{DEV_ID_ENC, 0, 0}, fs2{DEV_ID_FS, 2, 0}, bad{static_cast<IMPDeviceID>(9), 0, 0};
  IMPCell osd_out1{DEV_ID_OSD, 1, 1};
  ASSERT_EQ(IMP_System_Bind(&fs, &osd), 0);
  EXPECT_EQ(IMP_System_Bind(&fs, &osd), -1) << "destination already fed";
  EXPECT_EQ(IMP_System_Bind(&ivs, &osd), -1) << "destination already fed";
  EXPECT_EQ(IMP_System_Bind(&osd, &enc0), -1) << "encoder group 0 does not exist";
  EXPECT_EQ(IMP_System_Bind(&enc, &osd), -1) << "an encoder is no source";
  EXPECT_EQ(IMP_System_Bind(&fs2, &ivs), -1) << "frame source 2 does not exist";
  EXPECT_EQ(IMP_System_Bind(&fs, &bad), -1) << "unknown device";
  EXPECT_EQ(IMP_System_Bind(&osd_out1, &enc), -1) << "no such output";
  ASSERT_EQ(IMP_System_Bind(&osd, &ivs), 0);
  IMPCell osd2{DEV_ID_OSD, 2, 0};
  ASSERT_EQ(IMP_System_Bind(&ivs, &osd2), 0);
  EXPECT_EQ(IMP_System_Bind(&osd2, &osd), -1) << "would close a loop";
  EXPECT_EQ(IMP_System_UnBind(&fs, &enc), -1) << "not bound";
  EXPECT_EQ(IMP_System_UnBind(&fs, &osd), 0);
  EXPECT_EQ(IMP_System_UnBind(&fs, &osd), -1);
}

TEST_F(MediaRig, OsdRegionsAreBlendedIntoTheEncodedPicture) {
  ASSERT_TRUE(bring_up());
  IMPFSChnAttr fsa = fs_attr(320, 180, sensor_w, sensor_h, 20);
  IMPEncoderChnAttr jpeg;
  ASSERT_EQ(IMP_FrameSource_CreateChn(0, &fsa), 0);
  ASSERT_EQ(IMP_Encoder_CreateGroup(0), 0);
  ASSERT_EQ(IMP_Encoder_SetDefaultParam(&jpeg, IMP_ENC_PROFILE_JPEG, IMP_ENC_RC_MODE_FIXQP, 320, 180, 20, 1, 0, 0, 10, 0), 0);
  ASSERT_EQ(IMP_Encoder_CreateChn(0, &jpeg), 0);
  ASSERT_EQ(IMP_Encoder_RegisterChn(0, 0), 0);
  // The sc3335 sits upside down on the board: both flips show it upright.
  ASSERT_EQ(IMP_ISP_Tuning_SetISPVflip(IMPISP_TUNING_OPS_MODE_ENABLE), 0);
  ASSERT_EQ(IMP_ISP_Tuning_SetISPHflip(IMPISP_TUNING_OPS_MODE_ENABLE), 0);
  ASSERT_EQ(IMP_OSD_CreateGroup(0), 0);
  // A white 16-bit picture region over the red quadrant, a green filled
  // rectangle over the yellow one.
  IMPOSDRgnAttr pic{};
  pic.type = OSD_REG_PIC;
  pic.rect = {{20, 20}, {59, 39}};
  pic.fmt = PIX_FMT_RGB555LE;
  std::vector<uint16_t> white(40 * 20, 0xFFFF);
  pic.data.picData.pData = white.data();
  IMPRgnHandle h = IMP_OSD_CreateRgn(&pic);
  ASSERT_GE(h, 0);
  std::fill(white.begin(), white.end(), 0);  // the region keeps its own copy
  IMPOSDGrpRgnAttr ga{};
  ga.show = 1;
  ga.gAlphaEn = 1;
  ga.fgAlhpa = 255;
  ASSERT_EQ(IMP_OSD_RegisterRgn(h, 0, &ga), 0);
  IMPOSDRgnAttr rect{};
  rect.type = OSD_REG_RECT;
  rect.rect = {{200, 120}, {239, 159}};
  rect.data.lineRectData = {0xFF00FF00, 20};
  IMPRgnHandle r = IMP_OSD_CreateRgn(&rect);
  ASSERT_GE(r, 0);
  ASSERT_EQ(IMP_OSD_RegisterRgn(r, 0, &ga), 0);
  ASSERT_EQ(IMP_OSD_Start(0), 0);
  IMPCell fs{DEV_ID_FS, 0, 0}, osd{DEV_ID_OSD, 0, 0}, enc{DEV_ID_ENC, 0, 0};
  ASSERT_EQ(IMP_System_Bind(&fs, &osd), 0);
  ASSERT_EQ(IMP_System_Bind(&osd, &enc), 0);
  ASSERT_EQ(IMP_FrameSource_EnableChn(0), 0);
  ASSERT_EQ(IMP_Encoder_StartRecvPic(0), 0);
  Picture p;
  ASSERT_TRUE(take_one(0, p));
  tjhandle tj = tjInitDecompress();
  std::vector<uint8_t> rgb(320 * 180 * 3);
  ASSERT_EQ(tjDecompress2(tj, p.bytes.data(), p.bytes.size(), rgb.data(), 320, 0, 180, TJPF_RGB, 0), 0);
  tjDestroy(tj);
  auto px = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * 320 + x) * 3]; };
  const uint8_t *in_pic = px(40, 30), *in_rect = px(220, 140), *outside = px(100, 30);
  EXPECT_GT(in_pic[0], 200);
  EXPECT_GT(in_pic[1], 200);
  EXPECT_GT(in_pic[2], 200);
  EXPECT_GT(in_rect[1], 180);
  EXPECT_LT(in_rect[0], 80);
  EXPECT_GT(outside[0], 150);  // the red quadrant itself
  EXPECT_LT(outside[1], 100);
}

}  // namespace
}  // namespace imp_test
