// Sensor identification and the built-in defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "camera_param.h"
#include "camera_sensor.h"
#include "camera_test_support.h"

namespace camd::test {
namespace {

// Checks how the sensor text under /proc decides the camera's built-in settings. The parameterised
// cases hand that text straight to camera_param_isp_default and compare the filled isp_info, while
// the CameraDefaults tests go through camera_param_init with no saved configuration and inspect
// sections of the resulting record. Both ways read the text from the test's temporary root, so it
// has to be written before the call.
struct SensorCase {
  const char *info;  // sensor-information text
  const char *name;
  int addr, width, height, contrary;
};

class SensorIdentification : public RootTest, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(SensorIdentification, FirstTableNameInTheTextWins) {
  const SensorCase &c = GetParam();
  root.write("/proc/jz/sinfo/info", c.info);
  LogCapture log(root);
  isp_info isp{};
  // A non-zero start value, so that the 0 expected below proves the field was written and not
  // merely left alone.
  isp.flicker_mode = 2;
  ASSERT_EQ(camera_param_isp_default(&isp), 0);
  EXPECT_STREQ(isp.sensor_name, c.name);
  EXPECT_EQ(isp.sersor_i2c_addr, c.addr);
  EXPECT_EQ(isp.width, c.width);
  EXPECT_EQ(isp.height, c.height);
  EXPECT_EQ(isp.sensor_contrary, c.contrary);
  EXPECT_EQ(isp.sersor_cubs_type, 1);
  EXPECT_EQ(isp.source_frame, 20);
  EXPECT_EQ(isp.flicker_mode, 0);
  EXPECT_EQ(std::string(isp.bin_path), std::string("/mnt/upgrade/sensor/") + c.name + "-t31.bin");
  char line[64];
  std::snprintf(line, sizeof line, "find sensor %s addr 0x%x", c.name, c.addr);
  EXPECT_TRUE(log.contains(line)) << log.text();
}

// The text for jxq03p also contains jxq03, so the longer name has to be tried first or the p
// variant would be taken for the plain one. The gc4653 text has neither the "sensor :" prefix nor
// a newline, which shows that the match depends on neither.
INSTANTIATE_TEST_SUITE_P(Table, SensorIdentification,
                         ::testing::Values(SensorCase{"sensor :jxq03p\n", "jxq03p", 0x40, 2304, 1296, 0},
                                           SensorCase{"sensor :jxq03\n", "jxq03", 0x40, 2304, 1296, 0},
                                           SensorCase{"sensor :sc3335\n", "sc3335", 0x30, 2304, 1296, 1},
                                           SensorCase{"gc4653", "gc4653", 0x29, 2560, 1440, 0},
                                           SensorCase{"sensor :sc401ai\n", "sc401ai", 0x30, 2560, 1440, 1},
                                           SensorCase{"sensor :jxk06\n", "jxk06", 0x40, 2560, 1440, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RootTest, UnknownSensorLeavesTheRecordAndSaysSo) {
  root.write("/proc/jz/sinfo/info", "sensor :ov9999\n");
  LogCapture log(root);
  isp_info isp{};
  // An arbitrary marker: it survives only if a failed lookup returns before writing the width.
  isp.width = 77;
  EXPECT_EQ(camera_param_isp_default(&isp), -1);
  EXPECT_EQ(isp.width, 77);
  EXPECT_STREQ(isp.sensor_name, "");
  // The doubled backslash expects the text's newline to appear in the log as a backslash and an n.
  EXPECT_TRUE(log.contains("do not find sensor :ov9999\\n sensor , return !")) << log.text();
}

class CameraDefaults : public RootTest {
 protected:
  // A full default fill with the given sensor.
  camera_param defaults_with(const char *sensor) {
    root.write("/proc/jz/sinfo/info", sensor);
    // camera_param_init saves what it loaded to both files. Without these removals a second call
    // in the same test would read back the first sensor's record instead of building new defaults.
    std::filesystem::remove(root.host("/mnt/config/json/camera.json"));
    std::filesystem::remove(root.host("/mnt/config/json/camera.json.bck"));
    const camera_default_capset caps = default_camera_caps();
    auto p = std::make_unique<camera_param>();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a record.
    EXPECT_EQ(camera_param_init(p.get(), &caps), 0);  // no file: built-in defaults
    return *p;
  }
};

TEST_F(CameraDefaults, VideoChannelsComeFromTheCapabilitiesAndTheSensor) {
  const camera_param p = defaults_with("sc3335");
  const venc_info &v = p.venc_info;
  EXPECT_EQ(v.channles, 2);
  EXPECT_EQ(v.framerate, 10);
  // Index 0 is the main stream and 1 the sub stream. The gop counts frames: 30 at 10 fps spans
  // three seconds, 15 at 15 fps one second.
  struct Expect {
    int type, w, h, bitrate, gop, nrvbs;
    float fps;
  } e[2] = {{265, 1920, 1080, 768, 30, 1, 10.0f}, {265, 640, 360, 300, 15, 2, 15.0f}};
  for (int i = 0; i < 2; ++i) {
    const venc_chn_info &c = v.infos[i];
    EXPECT_EQ(c.enable, 1);
    EXPECT_EQ(c.channle, i);
    EXPECT_EQ(c.type, e[i].type);
    EXPECT_EQ(c.width, e[i].w);
    EXPECT_EQ(c.height, e[i].h);
    EXPECT_EQ(c.bitrate, e[i].bitrate);
    EXPECT_EQ(c.gop, e[i].gop);
    EXPECT_EQ(c.nrvbs, e[i].nrvbs);
    EXPECT_FLOAT_EQ(c.framerate, e[i].fps);
    EXPECT_EQ(c.sensorframe, 10);
    EXPECT_EQ(c.mirror, 1);  // sc3335 is mounted upside down
    EXPECT_EQ(c.flip, 1);
    EXPECT_EQ(c.cvbr, 8);
    EXPECT_EQ(c.profile, 1);
    EXPECT_EQ(c.minqp, 30);
    EXPECT_EQ(c.maxqp, 49);
  }
}

// Calls defaults_with twice in one test, so the second result depends on the saved files of the
// first being removed.
TEST_F(CameraDefaults, WideSensorTakesTwoMainStreamBuffers) {
  EXPECT_EQ(defaults_with("sc4336").venc_info.infos[0].nrvbs, 2);
  EXPECT_EQ(defaults_with("sc3336").venc_info.infos[0].nrvbs, 1);
}

TEST_F(CameraDefaults, MotionGridCoversTheSubStream) {
  const motion_info m = defaults_with("sc3335").motion_info;
  EXPECT_EQ(m.width, 640);
  EXPECT_EQ(m.height, 360);
  EXPECT_EQ(m.alarmmode.rect_x, 14);
  EXPECT_EQ(m.alarmmode.rect_y, 14);
  // The grid is 14 by 14, which fills 196 of the 200 slots; the last four must stay zero.
  for (int i = 0; i < 196; ++i) EXPECT_EQ(m.rect[i].enable, 1) << i;
  // Joining the fields with OR gives 0 only if all three are 0.
  for (int i = 196; i < 200; ++i) EXPECT_EQ(m.rect[i].enable | m.rect[i].x | m.rect[i].w, 0) << i;
  // Cell 15 is 1 * 14 + 1, the second column of the second row: 640 / 14 = 45 and 360 / 14 = 25 in
  // whole numbers.
  EXPECT_EQ(m.rect[15].x, 45);
  EXPECT_EQ(m.rect[15].y, 25);
  EXPECT_EQ(m.rect[15].w, 45);
  EXPECT_EQ(m.rect[15].h, 25);
  // The position is multiplied before it is divided: 13 * 640 / 14 = 594, whereas 13 steps of the
  // rounded width 45 would give 585 and let the rounding loss add up across the grid.
  EXPECT_EQ(m.rect[195].x, 13 * 640 / 14);
  EXPECT_EQ(m.rect[195].y, 13 * 360 / 14);
  EXPECT_EQ(m.min_pos[0].w, 80);
  EXPECT_EQ(m.min_pos[3].h, 50);
}

TEST_F(CameraDefaults, DetectionAreasAreTheWholeSubStream) {
  const camera_param p = defaults_with("sc3335");
  for (const det_area &a : {p.personDet_info.perms[0], p.petbodyDet_info.perms[0]}) {
    EXPECT_EQ(a.pcnt, 4);
    // Corners lie on the last pixel, so a 640 by 360 picture ends at 639 and 359.
    EXPECT_EQ(a.rect[1].x, 639);
    EXPECT_EQ(a.rect[2].y, 359);
    EXPECT_EQ(a.rect[3].x, 0);
  }
  EXPECT_EQ(p.personDet_info.perms[1].pcnt, 0);
  // The point's id equals its index, and point 2 is the corner diagonally opposite the origin.
  EXPECT_EQ(p.personDet_info.invasion_area[2].point_id, 2);
  EXPECT_EQ(p.personDet_info.invasion_area[2].point_x, 639);
  EXPECT_EQ(p.personDet_info.invasion_area[2].point_y, 359);
  EXPECT_EQ(p.personDet_info.enable, 0);
  EXPECT_EQ(p.petbodyDet_info.enable, 1);
  EXPECT_FLOAT_EQ(p.faceDet_info.faceLivenessScore, 0.99f);
  EXPECT_EQ(p.lineDet_info.channel, 4);
}

TEST_F(CameraDefaults, AudioOsdAndSnapshot) {
  const camera_param p = defaults_with("sc3335");
  EXPECT_EQ(p.aenc_info.type, 19);
  EXPECT_EQ(p.aenc_info.samplerate, 8000);
  EXPECT_EQ(p.aenc_info.volume, 80);
  EXPECT_EQ(p.adec_info.volume, 60);
  EXPECT_EQ(p.adec_info.samplerate, 8000);
  EXPECT_EQ(p.osd_info.vchn, 2);
  EXPECT_STREQ(p.osd_info.font_library, "/mnt/upgrade/font_ttf/simsun.ttf");
  EXPECT_EQ(p.osd_info.time[0].point_x, 20);
  EXPECT_EQ(p.osd_info.time[1].font, 24);
  EXPECT_EQ(p.osd_info.time[0].color_dg, 0x81FF);
  EXPECT_EQ(p.osd_info.logo[0].point_x, 1670);
  EXPECT_EQ(p.osd_info.logo[1].width, 66);
  EXPECT_EQ(p.snap_info.channle, 2);
  EXPECT_EQ(p.snap_info.width, 640);
  // Index 4 belongs to sensitivity level 5, as levels count from 1; its 7 dB is the lowest
  // threshold and so the most sensitive.
  EXPECT_EQ(p.audio_detect_info.voice_dB[4], 7);
  EXPECT_EQ(p.camera_ability.motion_track, 1);
  EXPECT_EQ(p.camera_ability.motion_det, 0);
}

// JSON text is turned into the record through this table, so an entry that disagrees with the
// struct could put a loaded value in the wrong place.
TEST_F(RootTest, KeyInfoTableMatchesTheRecord) { EXPECT_EQ(kinfo_table_check(camera_param_kinfo), 0); }

}  // namespace
}  // namespace camd::test
