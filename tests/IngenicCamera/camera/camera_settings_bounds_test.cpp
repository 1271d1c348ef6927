// Settings the pipeline cannot run with never silence the video: a camera.json
// holding one is brought back to a value that runs (and written again) at
// INIT, the encoder settings command refuses one before anything is stopped or
// stored, and both streams go on. Values that would overflow 32-bit
// arithmetic end the same way (the sanitizer build aborts on an overflow).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "camera_module_rig.h"

namespace camd::test {
namespace {

// Small, slow streams as the capability set's defaults, so that a value reset
// to its default stays cheap to encode.
class SettingsBounds : public CameraModuleRig {
 protected:
  void SetUp() override {
    cap_.venc_capset[0] = {265, 320, 180, 5, 200, 10, 30, 49};
    cap_.venc_capset[1] = {265, 160, 96, 5, 100, 10, 30, 49};
  }
  camera_param small() {
    SmallStreams s;
    s.main_fps = 5;
    s.sub_fps = 5;
    return small_camera_param(root, s);
  }
  // Both streams deliver frames (from START, or from the last forget_seen).
  void expect_both_streams_flow() {
    EXPECT_TRUE(frames_of(0, 3)) << log.text();
    EXPECT_TRUE(frames_of(1, 3)) << log.text();
  }
};

struct SpoiltCase {
  const char *name;
  void (*spoil)(camera_param &);
  // The record as written again after INIT holds a value that runs.
  void (*check)(const camera_param &);
};

void PrintTo(const SpoiltCase &c, std::ostream *os) { *os << c.name; }

const SpoiltCase kSpoilt[] = {
    {"main_type_97", [](camera_param &p) { p.venc_info.infos[0].type = 97; },
     [](const camera_param &p) { EXPECT_EQ(p.venc_info.infos[0].type, 265); }},
    {"sub_type_266", [](camera_param &p) { p.venc_info.infos[1].type = 266; },
     [](const camera_param &p) { EXPECT_EQ(p.venc_info.infos[1].type, 265); }},
    {"main_rate_control_3", [](camera_param &p) { p.venc_info.infos[0].cvbr = 3; },
     [](const camera_param &p) { EXPECT_EQ(p.venc_info.infos[0].cvbr, 8); }},
    {"sub_larger_than_the_sensor",
     [](camera_param &p) {
       p.venc_info.infos[1].width = 2560;
       p.venc_info.infos[1].height = 1440;
     },
     [](const camera_param &p) {
       EXPECT_EQ(p.venc_info.infos[1].width, 160);
       EXPECT_EQ(p.venc_info.infos[1].height, 96);
     }},
    {"main_width_overflowing", [](camera_param &p) { p.venc_info.infos[0].width = 200000000; },
     [](const camera_param &p) {
       EXPECT_EQ(p.venc_info.infos[0].width, 320);
       EXPECT_EQ(p.venc_info.infos[0].height, 180);
     }},
    {"sub_height_odd", [](camera_param &p) { p.venc_info.infos[1].height = 97; },
     [](const camera_param &p) { EXPECT_EQ(p.venc_info.infos[1].height, 96); }},
    {"sensor_wider_than_fitted", [](camera_param &p) { p.isp_info.width = 4096; },
     [](const camera_param &p) { EXPECT_EQ(p.isp_info.width, 2304); }},
    {"sensor_frame_rate_0", [](camera_param &p) { p.isp_info.source_frame = 0; },
     [](const camera_param &p) { EXPECT_EQ(p.isp_info.source_frame, 20); }},
    {"flicker_mode_7", [](camera_param &p) { p.isp_info.flicker_mode = 7; },
     [](const camera_param &p) { EXPECT_EQ(p.isp_info.flicker_mode, 0); }},
    {"motion_width_overflowing_without_grid",
     [](camera_param &p) {
       p.motion_info.width = 200000000;
       p.motion_info.alarmmode.rect_x = 0;
     },
     [](const camera_param &p) {
       // Laid again as the capability set's 8 x 6 grid over the same width.
       EXPECT_EQ(p.motion_info.alarmmode.rect_x, 8);
       EXPECT_EQ(p.motion_info.rect[7].x, 7 * (200000000 / 8));
     }},
};

class SpoiltCameraJson : public SettingsBounds, public ::testing::WithParamInterface<SpoiltCase> {};

TEST_P(SpoiltCameraJson, IsMendedAtInitAndBothStreamsFlow) {
  camera_param p = small();
  GetParam().spoil(p);
  init_with(p);
  GetParam().check(*stored());
  const std::string saved = root.read(kCameraJson);
  EXPECT_EQ(root.read("/mnt/config/json/camera.json.bck"), saved);
  subscribe();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  expect_both_streams_flow();
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SpoiltCameraJson, ::testing::ValuesIn(kSpoilt),
                         [](const auto &info) { return std::string(info.param.name); });

// A capability set whose sub-stream size overflows the motion grid's
// arithmetic (app.json's check keeps it from a file; INIT copes anyway).
TEST_F(SettingsBounds, OverflowingCapabilitySizeAtInit) {
  cap_.venc_capset[1].width = 200000000;
  init_with(small());
  subscribe();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  expect_both_streams_flow();
}

struct RefusedCase {
  const char *name;
  void (*spoil)(camera_venc_param &);
};

// The sub stream's encoder settings that cannot run on the 2304 x 1296 sensor.
const RefusedCase kRefused[] = {
    {"type 97", [](camera_venc_param &v) { v.type = 97; }},
    {"type 266", [](camera_venc_param &v) { v.type = 266; }},
    {"rate control 4", [](camera_venc_param &v) { v.rcmode = 4; }},
    {"larger than the sensor",
     [](camera_venc_param &v) {
       v.width = 2560;
       v.height = 1440;
     }},
    {"overflowing width", [](camera_venc_param &v) { v.width = 200000000; }},
    {"odd width", [](camera_venc_param &v) { v.width = 321; }},
    {"no height", [](camera_venc_param &v) { v.height = 0; }},
    {"no frame rate", [](camera_venc_param &v) { v.framerate = 0; }},
    {"frame rate beyond any sensor", [](camera_venc_param &v) { v.framerate = 1e9f; }},
    {"no GOP", [](camera_venc_param &v) { v.gop = 0; }},
    {"GOP beyond its field", [](camera_venc_param &v) { v.gop = 70000; }},
    {"no bit rate", [](camera_venc_param &v) { v.bitrate = 0; }},
};

TEST_F(SettingsBounds, EncoderSettingsThatCannotRunAreRefusedBeforeAnythingChanges) {
  init_with(small());
  subscribe();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  ASSERT_TRUE(frames_of(1, 1));
  camera_venc_param good{};
  good.chn = 1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &good), 0);
  const std::string before = root.read(kCameraJson);
  for (const RefusedCase &c : kRefused) {
    SCOPED_TRACE(c.name);
    camera_venc_param v = good;
    c.spoil(v);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &v), -1);
    EXPECT_EQ(root.read(kCameraJson), before);
  }
  EXPECT_FALSE(log.contains("camera_venc_stop")) << "no channel went down";
  int flicker = 7;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_ISP_FLICKER_SET, &flicker), -1);
  forget_seen();
  expect_both_streams_flow();
  // The sensor's own size still is a size the sub stream can take.
  camera_venc_param full = good;
  full.width = 2304;
  full.height = 1296;
  full.type = 96;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &full), 0);
  EXPECT_EQ(stored()->venc_info.infos[1].width, 2304);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
}

}  // namespace
}  // namespace camd::test
