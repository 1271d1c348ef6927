// The camera module brought up over the SDK bus on small, slow streams: frames
// of both rings reach a subscriber, encoder settings rebuild a channel and
// persist, the per-setting commands answer, RESET brings the defaults back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <memory>
#include <vector>

#include "camera_module_rig.h"

namespace {

using namespace std::chrono_literals;
using camd::test::kCameraJson;
using camd::test::LogCapture;
using camd::test::RootTest;
using camd::test::Seen;
using camd::test::seen;
using camd::test::wait_until;

class CameraModuleTest : public camd::test::CameraModuleRig {
 protected:
  void SetUp() override {
    camd::test::SmallStreams s;
    s.main_fps = 5;
    s.sub_fps = 5;
    init_with(camd::test::small_camera_param(root, s));
  }
};

TEST_F(CameraModuleTest, EveryRingReachesTheSubscriber) {
  EXPECT_TRUE(log.contains("camera_handle_init success")) << log.text();
  subscribe();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  ASSERT_TRUE(frames_of(0, 2)) << log.text();
  ASSERT_TRUE(frames_of(1, 2)) << log.text();
  ASSERT_TRUE(frames_of(0, 2, 1)) << log.text();
  for (const Seen &f : seen()) {
    EXPECT_EQ(f.info.chn, f.chn);
    if (f.kind == 0) {
      EXPECT_EQ(f.info.width, f.chn == 0 ? 320u : 160u);
    } else {
      // Microphone audio in the camera's codec, G.711 A-law.
      EXPECT_EQ(f.kind, 1);
      EXPECT_EQ(f.info.type, 19);
      EXPECT_EQ(f.info.width, 0u);
    }
  }
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
}

// The sub stream's bytes from its first key frame on.
std::mutex g_sub_mu;
std::vector<uint8_t> g_sub_bytes;
int g_sub_frames = 0;

void keep_sub_stream(int kind, int channel, shm_frame_info info, void *data, int) {
  if (kind != 0 || channel != 1 || data == nullptr) return;
  std::lock_guard lock(g_sub_mu);
  if (g_sub_bytes.empty() && info.is_key != 1) return;
  const auto *b = static_cast<const uint8_t *>(data);
  g_sub_bytes.insert(g_sub_bytes.end(), b, b + info.len);
  ++g_sub_frames;
}

// The colour at (x, y) of an RGB picture: the quadrant colours of the test
// picture (red, green, blue, yellow), by which of R, G, B dominate.
char colour_at(const std::string &rgb, int width, int x, int y) {
  const auto *p = reinterpret_cast<const uint8_t *>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
  const int r = p[0], g = p[1], b = p[2];
  if (r > b + 60 && g > b + 60) return 'Y';
  if (r > g + 40 && r > b + 40) return 'R';
  if (g > r + 40 && g > b + 40) return 'G';
  if (b > r + 40 && b > g + 40) return 'B';
  return '?';
}

// The default root's sensor (sc3335) sits upside down on the board; the
// default mirror setting flips it back, so the decoded picture is upright:
// red at the top left, green top right, blue bottom left, yellow bottom right.
TEST_F(CameraModuleTest, DefaultRootShowsThePictureUpright) {
  ASSERT_NE(root.read("/proc/jz/sinfo/info").find("sc3335"), std::string::npos);
  camera_stream_cb_info info{};
  std::snprintf(info.key, sizeof info.key, "picture");
  info.callback = keep_sub_stream;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STREAM_CB_REGISTER, &info), 0);
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  ASSERT_TRUE(wait_until(
      [] {
        std::lock_guard lock(g_sub_mu);
        return g_sub_frames >= 2;
      },
      10s));
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
  const std::string file = root.host("/tmp/sub.hevc");
  {
    std::lock_guard lock(g_sub_mu);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(g_sub_bytes.data()), static_cast<std::streamsize>(g_sub_bytes.size()));
  }
  const std::string cmd = "ffmpeg -v error -f hevc -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
  std::string rgb;
  if (FILE *f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) rgb.append(buf, n);
    pclose(f);
  }
  constexpr int kW = 160, kH = 96;
  ASSERT_EQ(rgb.size(), static_cast<size_t>(kW) * kH * 3);
  // The lower quadrants are read near the bottom edge: the OSD's time text
  // crosses their middle.
  const std::string quadrants{colour_at(rgb, kW, kW / 4, kH / 4), colour_at(rgb, kW, 3 * kW / 4, kH / 4),
                              colour_at(rgb, kW, kW / 4, 15 * kH / 16), colour_at(rgb, kW, 3 * kW / 4, 15 * kH / 16)};
  EXPECT_EQ(quadrants, "RGBY");
}

TEST_F(CameraModuleTest, SubStreamRebuildPersistsAndStartsWithAKeyFrame) {
  subscribe();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  ASSERT_TRUE(frames_of(1, 1));

  camera_venc_param v{};
  v.chn = 1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &v), 0);
  EXPECT_EQ(v.width, 160);
  // The person areas were laid over the capability set's 640 x 360 sub stream.
  EXPECT_EQ(stored()->personDet_info.perms[0].rect[2].x, 639);
  EXPECT_EQ(stored()->personDet_info.invasion_area[2].point_y, 359);

  // An unknown rate-control mode changes nothing.
  camera_venc_param bad = v;
  bad.rcmode = 4;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &bad), -1);
  EXPECT_TRUE(log.contains("not support rcmode:4"));

  v.type = 96;
  v.rcmode = 1;
  v.width = 1280;
  v.height = 720;
  v.framerate = 5;
  v.bitrate = 200;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &v), 0);
  EXPECT_TRUE(log.contains("camera_venc_start 1 success"));

  auto p = stored();
  EXPECT_EQ(p->venc_info.infos[1].width, 1280);
  EXPECT_EQ(p->venc_info.infos[1].height, 720);
  EXPECT_EQ(p->venc_info.infos[1].cvbr, 1);
  EXPECT_EQ(p->venc_info.infos[1].type, 96);
  EXPECT_EQ(p->venc_info.infos[0].width, 320);
  // Areas follow the new size; so does the motion grid.
  EXPECT_EQ(p->personDet_info.perms[0].rect[2].x, 1278);
  EXPECT_EQ(p->personDet_info.perms[0].rect[2].y, 718);
  EXPECT_EQ(p->personDet_info.invasion_area[2].point_x, 1278);
  EXPECT_EQ(p->personDet_info.width, 1280);
  EXPECT_EQ(p->motion_info.width, 1280);
  EXPECT_EQ(p->motion_info.rect[1].x, 1280 / p->motion_info.alarmmode.rect_x);

  ASSERT_TRUE(wait_until(
      [&] {
        for (const Seen &f : seen())
          if (f.chn == 1 && f.info.width == 1280) return true;
        return false;
      },
      10s));
  for (const Seen &f : seen()) {
    if (f.chn == 1 && f.info.width == 1280) {
      EXPECT_EQ(f.info.is_key, 1);
      EXPECT_EQ(f.info.height, 720u);
      EXPECT_EQ(f.info.type, 96);
      break;
    }
  }
  camera_venc_param back{};
  back.chn = 1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &back), 0);
  EXPECT_EQ(back.rcmode, 1);
  EXPECT_EQ(back.width, 1280);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
}

TEST_F(CameraModuleTest, EncoderSettingsAfterUninitAreRefused) {
  camera_venc_param v{};
  v.chn = 1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &v), 0);
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr), 0);
  // No channel exists to rebuild: the command fails and nothing is stored.
  v.width = 320;
  v.height = 180;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &v), -1);
  EXPECT_EQ(stored()->venc_info.infos[1].width, 160);
}

TEST_F(CameraModuleTest, EncoderSettingCommands) {
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  camera_venc_chn_value gop{0, 20};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_GOP_SET, &gop), 1);
  gop.value = 0;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_GOP_GET, &gop), 1);
  EXPECT_EQ(gop.value, 20);
  EXPECT_EQ(stored()->venc_info.infos[0].gop, 20);

  camera_venc_bitrate br{1, 150, 200};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_BITRATE_SET, &br), 1);
  EXPECT_EQ(stored()->venc_info.infos[1].bitrate, 150);
  camera_venc_bitrate brout{1, 0, 0};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_BITRATE_GET, &brout), 1);
  EXPECT_EQ(brout.bitrate, 150);

  camera_venc_chn_value fps{1, 4};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FRAMERATE_SET, &fps), 1);
  EXPECT_EQ(stored()->venc_info.infos[1].framerate, 4.0f);
  fps.value = 0;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FRAMERATE_GET, &fps), 1);
  EXPECT_EQ(fps.value, 4);
  // A frame rate of 0 would divide the pts step by zero; refused.
  fps.value = 0;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FRAMERATE_SET, &fps), -1);
  EXPECT_EQ(stored()->venc_info.infos[1].framerate, 4.0f);

  camera_venc_chn_value idr{0, 1};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FORCE_IDR, &idr), 1);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
}

TEST_F(CameraModuleTest, MirrorAndFlickerSaveOnlyOnChange) {
  int mode = 2;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_MIRROR_SET, &mode), 0);
  mode = -1;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_MIRROR_GET, &mode), 0);
  EXPECT_EQ(mode, 2);
  mode = 4;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_MIRROR_SET, &mode), -1);

  int flicker = 1;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_ISP_FLICKER_SET, &flicker), 1);
  EXPECT_EQ(stored()->isp_info.flicker_mode, 1);
  int got = -1;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_ISP_FLICKER_GET, &got), 1);
  EXPECT_EQ(got, 1);
  // The same mode again: nothing is written (the removed file stays away).
  std::filesystem::remove(root.host(kCameraJson));
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_ISP_FLICKER_SET, &flicker), 0);
  EXPECT_FALSE(root.exists(kCameraJson));
  flicker = 3;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_ISP_FLICKER_SET, &flicker), -1);
  // Mirror saves always.
  mode = 2;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_MIRROR_SET, &mode), 0);
  EXPECT_TRUE(root.exists(kCameraJson));
}

TEST_F(CameraModuleTest, ResetThenStartOnDefaults) {
  ASSERT_EQ(stored()->venc_info.infos[0].width, 320);
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_RESET, nullptr), 0);
  EXPECT_FALSE(root.exists(kCameraJson));
  EXPECT_FALSE(root.exists("/mnt/config/json/camera.json.bck"));
  // The running record is unchanged.
  camera_venc_param v{};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &v), 0);
  EXPECT_EQ(v.width, 320);
  // The next bring-up takes the defaults of the capability set.
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr), 0);
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_INIT, &cap_), 0);
  EXPECT_EQ(stored()->venc_info.infos[0].width, cap_.venc_capset[0].width);
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &v), 0);
  EXPECT_EQ(v.width, cap_.venc_capset[0].width);
}

TEST_F(CameraModuleTest, CapabilitySetSavesOnlyWhatChanges) {
  // The set turned motion detection on and laid its 8 x 6 grid at INIT.
  auto p = stored();
  EXPECT_EQ(p->camera_ability.motion_det, 1);
  EXPECT_EQ(p->motion_info.enable, 1);
  EXPECT_EQ(p->motion_info.alarmmode.rect_x, 8);
  EXPECT_EQ(p->motion_info.rect[9].x, 640 / 8);
  // The same set again changes nothing and writes nothing.
  std::filesystem::remove(root.host(kCameraJson));
  EXPECT_EQ(camera_handle_capset_check(&cap_), 0);
  EXPECT_FALSE(root.exists(kCameraJson));
  // Sound detection offered: its setting follows, and the file is written.
  cap_.ai_capset.soundDet = 1;
  EXPECT_EQ(camera_handle_capset_check(&cap_), 0);
  EXPECT_EQ(stored()->audio_detect_info.enable, 1);
  // A grid the record cannot hold is refused; the stored one stays.
  for (motion_capset_mode grid : {motion_capset_mode{20, 11}, motion_capset_mode{65536, 65536}}) {
    cap_.motion_capset.mode = grid;
    EXPECT_EQ(camera_handle_capset_check(&cap_), 0);
    EXPECT_EQ(stored()->motion_info.alarmmode.rect_x, 8);
  }
}

TEST_F(CameraModuleTest, DetectionSettingsStayInsideTheirTables) {
  auto person = std::make_unique<camera_person_param>();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_PERSON_PARAM_GET, person.get()), 0);
  person->permcnt = 9;
  for (det_area &a : person->perms) a.pcnt = 20;
  person->perms[0].rect[7] = {11, 12};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_PERSON_PARAM_SET, person.get()), 0);
  auto p = stored();
  EXPECT_EQ(p->personDet_info.permcnt, 4);
  EXPECT_EQ(p->personDet_info.perms[3].pcnt, 8);
  EXPECT_EQ(p->personDet_info.perms[0].rect[7].x, 11);

  auto motion = std::make_unique<camera_motion_param>();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_GET, motion.get()), 0);
  motion->rect_x = 20;
  motion->rect_y = 11;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_SET, motion.get()), -1);
  EXPECT_EQ(stored()->motion_info.alarmmode.rect_x, 8);

  // An unchanged microphone volume answers 0 and writes nothing.
  aenc_info aenc{};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_AENC_PARAM_GET, &aenc), 0);
  std::filesystem::remove(root.host(kCameraJson));
  int volume = aenc.volume;
  EXPECT_EQ(camera_handle_param_set(CAMERA_PARAM_AENC_VOLUME, &volume, sizeof volume), 0);
  EXPECT_FALSE(root.exists(kCameraJson));
  volume = 101;
  EXPECT_EQ(camera_handle_param_set(CAMERA_PARAM_AENC_VOLUME, &volume, sizeof volume), -1);

  camera_ai_det_param vehicle{};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VEHICLE_PARAM_GET, &vehicle), 0);
  EXPECT_EQ(vehicle.sensitivity, 4);  // stored sense 3
}

// A motion grid whose sides multiply past 32 bits is no small grid.
TEST_F(RootTest, CameraJsonMotionGridWhoseCellCountOverflowsIsReset) {
  camd::test::SmallStreams s;
  auto p = std::make_unique<camera_param>(camd::test::small_camera_param(root, s));
  p->motion_info.alarmmode = {65536, 65536};
  ASSERT_EQ(camera_param_save(p.get()), 0);
  camera_cmd_register();
  camera_capset cap = camd::test::default_camera_capset();
  cap.motion_capset.mode = {65536, 65536};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_INIT, &cap), 0);
  auto q = std::make_unique<camera_param>();
  ASSERT_NE(cjson_string2object(camera_param_kinfo, root.read(kCameraJson).c_str(), q.get()), nullptr);
  EXPECT_EQ(q->motion_info.alarmmode.rect_x, 14);
  EXPECT_EQ(q->motion_info.alarmmode.rect_y, 14);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr), 0);
}

// A camera.json whose counts would index past their tables and whose rates
// would divide by zero is brought inside the record's bounds at INIT.
TEST_F(RootTest, CameraJsonOutsideTheRecordsBoundsIsClamped) {
  LogCapture log{root};
  camd::test::SmallStreams s;
  s.main_fps = 5;
  s.sub_fps = 5;
  auto p = std::make_unique<camera_param>(camd::test::small_camera_param(root, s));
  p->venc_info.channles = 7;
  p->osd_info.vchn = -2;
  p->venc_info.infos[1].framerate = 0;
  p->venc_info.infos[0].gop = 0;
  p->motion_info.alarmmode = {20, 11};
  p->personDet_info.permcnt = 9;
  p->personDet_info.perms[1].pcnt = 50;
  p->lineDet_info.linecnt = -1;
  p->audio_detect_info.sensitivity = 0;
  ASSERT_EQ(camera_param_save(p.get()), 0);
  camera_cmd_register();
  camera_capset cap = camd::test::default_camera_capset();
  cap.motion_capset.mode = {20, 11};  // refused as well
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_INIT, &cap), 0);
  auto q = std::make_unique<camera_param>();
  ASSERT_NE(cjson_string2object(camera_param_kinfo, root.read(kCameraJson).c_str(), q.get()), nullptr);
  EXPECT_EQ(q->venc_info.channles, 2);
  EXPECT_EQ(q->osd_info.vchn, 0);
  EXPECT_EQ(q->venc_info.infos[1].framerate, 1.0f);
  EXPECT_EQ(q->venc_info.infos[0].gop, 1);
  EXPECT_EQ(q->motion_info.alarmmode.rect_x * q->motion_info.alarmmode.rect_y, 14 * 14);
  EXPECT_EQ(q->personDet_info.permcnt, 4);
  EXPECT_EQ(q->personDet_info.perms[1].pcnt, 8);
  EXPECT_EQ(q->lineDet_info.linecnt, 0);
  EXPECT_EQ(q->audio_detect_info.sensitivity, 1);
  camera_venc_param v{};
  v.chn = 2;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &v), -1);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr), 0);
}

}  // namespace
