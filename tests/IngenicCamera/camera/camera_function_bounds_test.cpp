// Settings that would switch a function off never do: a camera.json holding
// one is brought back to a value that works (and written again) at INIT, a
// setting command refuses one before anything is stored, and the function
// goes on: motion alarms come, a snapshot is taken, microphone audio reaches
// its ring, the speaker plays, no stream is faster than the sensor.
#include <imp/imp_encoder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "alarm_event.h"
#include "camera_module_rig.h"
#include "imp_host_audio.h"
#include "ingenic_motion.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

std::mutex g_alarm_mu;
int g_motion_alarms = 0;

int on_alarm_push(int, void *arg) {
  std::lock_guard lock(g_alarm_mu);
  if (static_cast<alarm_event *>(arg)->type == ALARM_EVENT_MOTION) ++g_motion_alarms;
  return 0;
}

int motion_alarms() {
  std::lock_guard lock(g_alarm_mu);
  return g_motion_alarms;
}

// What a case's function is; it is checked to work after the mend.
enum class Function { kMotion, kSnapshot, kMicrophone, kSpeaker, kFrameRate };

// The sensor of the tests (sc3335) runs at 20 frames a second.
constexpr int kSensorFps = 20;

class FunctionBounds : public CameraModuleRig {
 protected:
  FunctionBounds() {
    std::lock_guard lock(g_alarm_mu);
    g_motion_alarms = 0;
  }
  // Small, slow streams; motion detection on over the sub stream, every cell
  // enabled, an alarm for each second with motion (the sensor's moving band).
  camera_param settings() {
    SmallStreams s;
    s.main_fps = 5;
    s.sub_fps = 5;
    camera_param p = small_camera_param(root, s);
    cap_.ai_capset.motionDet = 1;
    p.camera_ability.motion_det = 1;
    motion_info &m = p.motion_info;
    m.enable = 1;
    m.sustain = 1;
    m.width = s.sub_w;
    m.height = s.sub_h;
    m.alarmmode = {cap_.motion_capset.mode.rect_x, cap_.motion_capset.mode.rect_y};
    EXPECT_EQ(camera_handle_motion_area_set(m.alarmmode.rect_x, m.alarmmode.rect_y, &m), 0);
    for (motion_rect &r : m.rect) r.enable = 1;
    // Any moving region counts, at every sensitivity.
    for (motion_min_pos &min : m.min_pos) min = {0, 0};
    return p;
  }
  void start() {
    sdk_cmd_register(SDK_CMD_ALARM_EVENT_PUSH, on_alarm_push, 1);
    subscribe();
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  }
  // The function works as the running module has it.
  void expect_works(Function f) {
    switch (f) {
      case Function::kMotion: {
        const int before = motion_alarms();
        EXPECT_TRUE(wait_until([&] { return motion_alarms() > before; }, 30s)) << log.text();
        break;
      }
      case Function::kSnapshot: {
        std::vector<uint8_t> jpeg(1 << 20);
        camera_snap_buf b{static_cast<int32_t>(jpeg.size()), jpeg.data()};
        ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_SNAP_TO_BUF, &b), 0) << log.text();
        ASSERT_GT(b.size, 2);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        break;
      }
      case Function::kMicrophone: {
        ASSERT_TRUE(frames_of(0, 3, 1)) << log.text();
        for (const Seen &s : seen()) {
          if (s.kind != 1) continue;
          EXPECT_EQ(s.info.type, stored()->aenc_info.type);
          EXPECT_EQ(s.info.fps, static_cast<uint32_t>(stored()->aenc_info.samplerate));
        }
        EXPECT_FALSE(log.contains("unkown aenc type")) << log.text();
        break;
      }
      case Function::kSpeaker: {
        const size_t before = imp_host::speaker_frames(0).size();
        std::vector<uint8_t> alaw(320, 0x55);
        camera_adec_data d{alaw.data(), static_cast<int32_t>(alaw.size()), 19};
        // Pushed again until one plays: the ring drops what comes before the
        // playback task reads it.
        EXPECT_TRUE(wait_until(
            [&] {
              if (imp_host::speaker_frames(0).size() > before) return true;
              SDK_Cmd_Impl(SDK_CMD_CAMERA_ADEC_DATA_PUSH, &d);
              return false;
            },
            10s, 100ms))
            << log.text();
        break;
      }
      case Function::kFrameRate: {
        for (int chn = 0; chn <= 2; ++chn) {
          IMPEncoderChnAttr a{};
          ASSERT_EQ(IMP_Encoder_GetChnAttr(chn, &a), 0) << chn;
          const IMPEncoderFrmRate &r = a.rcAttr.outFrmRate;
          ASSERT_GT(r.frmRateDen, 0u);
          EXPECT_LE(r.frmRateNum, kSensorFps * r.frmRateDen) << chn;
        }
        EXPECT_TRUE(frames_of(1, 3)) << log.text();
        break;
      }
    }
  }
};

struct SpoiltCase {
  const char *name;
  Function function;
  void (*spoil)(camera_param &);
  // The record as written again after INIT holds a value that works.
  void (*check)(const camera_param &);
};

void PrintTo(const SpoiltCase &c, std::ostream *os) { *os << c.name; }

const SpoiltCase kSpoilt[] = {
    {"motion_sensitivity_0", Function::kMotion, [](camera_param &p) { p.motion_info.sensitivity = 0; },
     [](const camera_param &p) { EXPECT_EQ(p.motion_info.sensitivity, 3); }},
    {"motion_sensitivity_6", Function::kMotion, [](camera_param &p) { p.motion_info.sensitivity = 6; },
     [](const camera_param &p) { EXPECT_EQ(p.motion_info.sensitivity, 3); }},
    {"motion_cell_of_no_width", Function::kMotion, [](camera_param &p) { p.motion_info.rect[5].w = 0; },
     [](const camera_param &p) {
       // The 8 x 6 grid laid again over the 160 x 96 sub stream.
       EXPECT_EQ(p.motion_info.rect[5].w, 20);
       EXPECT_EQ(p.motion_info.rect[5].x, 100);
       EXPECT_EQ(p.motion_info.rect[5].enable, 1);
     }},
    {"motion_cell_of_no_height", Function::kMotion, [](camera_param &p) { p.motion_info.rect[47].h = 0; },
     [](const camera_param &p) { EXPECT_EQ(p.motion_info.rect[47].h, 16); }},
    {"motion_picture_smaller_than_its_grid", Function::kMotion,
     [](camera_param &p) {
       p.motion_info.width = 5;
       camera_handle_motion_area_set(8, 6, &p.motion_info);
     },
     [](const camera_param &p) {
       EXPECT_EQ(p.motion_info.width, 160);
       EXPECT_EQ(p.motion_info.rect[1].w, 20);
     }},
    {"snapshot_larger_than_the_sensor", Function::kSnapshot,
     [](camera_param &p) {
       p.snap_info.width = 5000;
       p.snap_info.height = 3000;
     },
     [](const camera_param &p) {
       EXPECT_EQ(p.snap_info.width, 640);
       EXPECT_EQ(p.snap_info.height, 360);
     }},
    {"snapshot_of_odd_width", Function::kSnapshot, [](camera_param &p) { p.snap_info.width = 641; },
     [](const camera_param &p) { EXPECT_EQ(p.snap_info.width, 640); }},
    {"microphone_codec_5", Function::kMicrophone, [](camera_param &p) { p.aenc_info.type = 5; },
     [](const camera_param &p) { EXPECT_EQ(p.aenc_info.type, 19); }},
    {"microphone_rate_11025", Function::kMicrophone, [](camera_param &p) { p.aenc_info.samplerate = 11025; },
     [](const camera_param &p) { EXPECT_EQ(p.aenc_info.samplerate, 8000); }},
    {"microphone_rate_16000_kept", Function::kMicrophone, [](camera_param &p) { p.aenc_info.samplerate = 16000; },
     [](const camera_param &p) { EXPECT_EQ(p.aenc_info.samplerate, 16000); }},
    {"speaker_rate_12345", Function::kSpeaker, [](camera_param &p) { p.adec_info.samplerate = 12345; },
     [](const camera_param &p) { EXPECT_EQ(p.adec_info.samplerate, 8000); }},
    {"sub_frame_rate_above_the_sensor", Function::kFrameRate,
     [](camera_param &p) { p.venc_info.infos[1].framerate = 1000; },
     [](const camera_param &p) { EXPECT_EQ(p.venc_info.infos[1].framerate, kSensorFps); }},
    {"main_frame_rate_above_the_sensor", Function::kFrameRate,
     [](camera_param &p) { p.venc_info.infos[0].framerate = 25; },
     [](const camera_param &p) { EXPECT_EQ(p.venc_info.infos[0].framerate, kSensorFps); }},
};

class SpoiltSetting : public FunctionBounds, public ::testing::WithParamInterface<SpoiltCase> {};

TEST_P(SpoiltSetting, IsMendedAtInitAndTheFunctionWorks) {
  camera_param p = settings();
  GetParam().spoil(p);
  init_with(p);
  GetParam().check(*stored());
  const std::string saved = root.read(kCameraJson);
  EXPECT_EQ(root.read("/mnt/config/json/camera.json.bck"), saved);
  start();
  expect_works(GetParam().function);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
  // Mended once: the next start finds nothing to mend.
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr), 0);
  auto mends = [&] { return log.count("refused") + log.count(" out of "); };
  const int said = mends();
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_INIT, &cap_), 0);
  EXPECT_EQ(mends(), said) << log.text();
  EXPECT_EQ(root.read(kCameraJson), saved);
}

INSTANTIATE_TEST_SUITE_P(Files, SpoiltSetting, ::testing::ValuesIn(kSpoilt),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusedMotion {
  const char *name;
  void (*spoil)(camera_motion_param &);
};

const RefusedMotion kRefusedMotion[] = {
    {"sensitivity 0", [](camera_motion_param &m) { m.sensitivity = 0; }},
    {"sensitivity 6", [](camera_motion_param &m) { m.sensitivity = 6; }},
    {"cell of no width", [](camera_motion_param &m) { m.rect[3].w = 0; }},
    {"cell of negative height", [](camera_motion_param &m) { m.rect[47].h = -4; }},
    {"more columns than the picture's pixels",
     [](camera_motion_param &m) {
       m.rect_x = 200;
       m.rect_y = 1;
     }},
};

// Motion settings the detection kit would refuse are refused by the command
// before anything is stored: detection runs on and alarms still come; a
// cell that is only disabled is a setting that works.
TEST_F(FunctionBounds, MotionSettingsThatStopDetectionAreRefused) {
  camera_param p = settings();
  p.motion_info.width = 160;  // fewer pixels than a grid of 200 columns needs
  init_with(p);
  start();
  expect_works(Function::kMotion);
  camera_motion_param good{};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_GET, &good), 0);
  const std::string before = root.read(kCameraJson);
  for (const RefusedMotion &c : kRefusedMotion) {
    SCOPED_TRACE(c.name);
    camera_motion_param m = good;
    c.spoil(m);
    EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_SET, &m), -1);
    EXPECT_EQ(root.read(kCameraJson), before);
  }
  EXPECT_TRUE(log.contains("motion param refused")) << log.text();
  expect_works(Function::kMotion);
  camera_motion_param quiet_cell = good;
  quiet_cell.rect[3].enable = 0;
  quiet_cell.sensitivity = 5;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_SET, &quiet_cell), 0);
  EXPECT_EQ(stored()->motion_info.sensitivity, 5);
  expect_works(Function::kMotion);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
}

// A stream cannot be faster than the sensor: both frame-rate commands refuse
// such a rate before anything is stored; the sensor's own rate is taken.
TEST_F(FunctionBounds, FrameRatesAboveTheSensorsAreRefused) {
  init_with(settings());
  start();
  ASSERT_TRUE(frames_of(1, 1));
  const std::string before = root.read(kCameraJson);
  camera_venc_chn_value fps{1, kSensorFps + 1};
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FRAMERATE_SET, &fps), -1);
  camera_venc_param v{};
  v.chn = 1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &v), 0);
  camera_venc_param fast = v;
  fast.framerate = kSensorFps + 0.5f;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &fast), -1);
  EXPECT_EQ(root.read(kCameraJson), before);
  EXPECT_FALSE(log.contains("camera_venc_stop")) << "no channel went down";
  expect_works(Function::kFrameRate);

  fast.framerate = kSensorFps;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &fast), 0);
  EXPECT_EQ(stored()->venc_info.infos[1].framerate, kSensorFps);
  forget_seen();
  expect_works(Function::kFrameRate);
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STOP, nullptr), 0);
}

}  // namespace
}  // namespace camd::test
