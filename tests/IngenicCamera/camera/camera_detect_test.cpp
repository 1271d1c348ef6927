// The camera's two detectors end to end on the host media: a scripted person
// walking through the synthetic sensor's scene raises person alarms, an
// intrusion alarm inside the area, tracker calls and boxes in the decoded
// pictures of both streams; motion alarms only for enabled cells.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "alarm_event.h"
#include "camera_cmd.h"
#include "camera_handle.h"
#include "camera_test_support.h"
#include "decoded_picture.h"
#include "ingenic_motion.h"
#include "sdk_cmd.h"
#include "shm_stream.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

std::mutex g_mu;
std::vector<alarm_event> g_alarms;
std::vector<std::pair<int, int>> g_person_track;

int on_alarm_push(int, void *arg) {
  std::lock_guard lock(g_mu);
  g_alarms.push_back(*static_cast<alarm_event *>(arg));
  return 0;
}
int on_person_track(int x, int y) {
  std::lock_guard lock(g_mu);
  g_person_track.emplace_back(x, y);
  return 0;
}
int alarms_of(int type) {
  std::lock_guard lock(g_mu);
  int n = 0;
  for (const alarm_event &e : g_alarms) n += e.type == type;
  return n;
}

// Main 640 x 360, sub 320 x 180 from a 1920 x 1080 sensor.
constexpr int kMainW = 640, kMainH = 360, kSubW = 320, kSubH = 180;

class CameraDetect : public RootTest {
 protected:
  CameraDetect() {
    std::lock_guard lock(g_mu);
    g_alarms.clear();
    g_person_track.clear();
  }
  camera_param settings() {
    camera_param p = small_camera_param(root, upright_h264(kMainW, kMainH, kSubW, kSubH, 10));
    cap_.ai_capset = {1, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    cap_.motion_capset.mode = {2, 4};
    camera_ability &a = p.camera_ability;
    a.person_det = 1;
    a.motion_det = 1;
    a.person_track = 1;
    a.motion_track = 0;
    a.sound_det = 0;
    personDet_info &d = p.personDet_info;
    d.enable = 0;
    d.tracker_enable = 0;
    d.invasion_enable = 0;
    motion_info &m = p.motion_info;
    m.enable = 0;
    m.tracker_enable = 0;
    m.width = kSubW;
    m.height = kSubH;
    m.alarmmode = {2, 4};
    EXPECT_EQ(camera_handle_motion_area_set(2, 4, &m), 0);
    return p;
  }
  void bring_up(const camera_param &p) {
    ASSERT_EQ(camera_param_save(&p), 0);
    camera_cmd_register();
    sdk_cmd_register(SDK_CMD_ALARM_EVENT_PUSH, on_alarm_push, 1);
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_INIT, &cap_), 0);
    up_ = true;
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
  }
  void TearDown() override {
    if (up_) SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr);
  }

  // Frames of a ring from its next key frame on, written to a file of the
  // root, until the file holds `count` frames.
  std::string record(const char *ring, const char *file, int count) {
    shm_stream *r = shm_stream_read_create("detect_test", ring);
    std::string bytes;
    int frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (frames < count && std::chrono::steady_clock::now() < deadline) {
      shm_frame_info info{};
      void *data = nullptr;
      uint32_t len = 0;
      if (shm_stream_get(r, &info, &data, &len) != 0) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      if (frames == 0 && info.is_key != 1) continue;
      bytes.append(static_cast<const char *>(data), len);
      ++frames;
    }
    shm_stream_destory(r);
    root.write(file, bytes);
    return file;
  }

  LogCapture log{root};
  camera_capset cap_ = default_camera_capset();

 private:
  bool up_ = false;
};

// Whether the picture has a run of outline-coloured (blue) pixels on the
// border of the box (x0, y0) - (x1, y1), give or take a few pixels.
bool outlined(const RgbPicture &pic, int x0, int y0, int x1, int y1) {
  auto red = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return false;
    const uint8_t *p = pic.at(x, y);
    return p[2] > 150 && p[0] < 100 && p[1] < 100;
  };
  int hits = 0;
  for (int x = x0; x <= x1; ++x) {
    bool top = false;
    for (int dy = -4; dy <= 4 && !top; ++dy) top = red(x, y0 + dy);
    hits += top;
  }
  return hits > (x1 - x0) / 2;
}

TEST_F(CameraDetect, WalkingPersonRaisesAlarmsIsTrackedAndOutlined) {
  // A person 240 x 420 sensor pixels walking along the top-left quadrant
  // (above the band) from x 300 to 800 and back, 4 s each way; in the sub
  // stream every sensor pixel is a sixth.
  root.write("/etc/imp/persons.conf", "person = 240 420 4 300,260 800,260\n");
  camera_param p = settings();
  personDet_info &d = p.personDet_info;
  d.enable = 1;
  d.sustain = 3;
  d.channel = 1;
  d.width = kSubW;
  d.height = kSubH;
  d.show_main = 1;
  d.show_sub = 1;
  d.show_color = 0x0000ff;  // blue: the person walks on the red quadrant
  d.tracker_enable = 1;
  d.invasion_enable = 1;
  // The intrusion area: the left 70 columns of the sub stream's top half.
  const invasion_point corners[4] = {{0, 0, 0}, {1, 70, 0}, {2, 70, 90}, {3, 0, 90}};
  std::copy(corners, corners + 4, d.invasion_area);
  bring_up(p);
  camera_person_tracker_reg reg{on_person_track};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_PERSON_TRACKER_REGISTER, &reg), 0);

  ASSERT_TRUE(wait_until([] { return alarms_of(ALARM_EVENT_PERSON) >= 2; }, 40s)) << log.text();
  // The centre reaches x 300 / 6 = 50 < 70 at the start of each walk.
  ASSERT_TRUE(wait_until([] { return alarms_of(ALARM_EVENT_INTRUSION) >= 1; }, 40s)) << log.text();
  {
    std::lock_guard lock(g_mu);
    ASSERT_FALSE(g_person_track.empty());
    for (const auto &[x, y] : g_person_track) {
      EXPECT_GE(x, 300 / 6 - 4);
      EXPECT_LE(x, 800 / 6 + 4);
      EXPECT_NEAR(y, 260 / 6, 4);
    }
    for (size_t i = 1; i < g_alarms.size(); ++i) {
      if (g_alarms[i].type != ALARM_EVENT_PERSON) continue;
      for (size_t j = 0; j < i; ++j)
        if (g_alarms[j].type == ALARM_EVENT_PERSON) {
          EXPECT_GE(g_alarms[i].time - g_alarms[j].time, 2u);
        }
    }
  }

  // The boxes, in the decoded pictures of both streams: the top edge sits at
  // the person's head (sensor y 50), its width the person's.
  struct Stream {
    const char *ring, *file;
    int w, h;
  };
  for (const Stream &s :
       {Stream{"VIDEO_MAIN", "/tmp/main.h264", kMainW, kMainH}, Stream{"VIDEO_SUB", "/tmp/sub.h264", kSubW, kSubH}}) {
    SCOPED_TRACE(s.ring);
    const RgbPicture pic = decode_last_picture(root, record(s.ring, s.file, 25), "h264", s.w, s.h);
    ASSERT_FALSE(pic.empty());
    const int scale = 1920 / s.w;
    const int top = 50 / scale;
    // Somewhere along the walk: find the left edge from the picture.
    bool found = false;
    for (int x0 = (300 - 120) / scale - 4; x0 <= (800 - 120) / scale + 4 && !found; ++x0)
      found = outlined(pic, x0, top, x0 + 240 / scale - 8, top);
    EXPECT_TRUE(found);
  }
}

// Motion of the person in the top-left cell alarms while that cell is
// enabled; with only the top-right cell enabled nothing alarms.
TEST_F(CameraDetect, MotionAlarmsOnlyForEnabledCells) {
  root.write("/etc/imp/persons.conf", "person = 240 420 2 300,260 800,260\n");
  camera_param p = settings();
  motion_info &m = p.motion_info;
  m.enable = 1;
  m.sustain = 1;
  m.sensitivity = 5;
  for (motion_rect &r : m.rect) r.enable = 0;
  m.rect[1].enable = 1;  // row 0, column 1: top right
  bring_up(p);
  std::this_thread::sleep_for(6s);
  EXPECT_EQ(alarms_of(ALARM_EVENT_MOTION), 0) << log.text();

  camera_motion_param mp{};
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_GET, &mp), 0);
  mp.rect[1].enable = 0;
  mp.rect[0].enable = 1;  // top left
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_SET, &mp), 0);
  EXPECT_TRUE(wait_until([] { return alarms_of(ALARM_EVENT_MOTION) >= 1; }, 30s)) << log.text();
}

// With sustain 10 and motion in every picture (the band's moving box) the
// motion alarm comes at most once in 9 seconds.
TEST_F(CameraDetect, MotionAlarmAtMostOncePerSustain) {
  camera_param p = settings();
  motion_info &m = p.motion_info;
  m.enable = 1;
  m.sustain = 10;
  m.sensitivity = 5;
  for (motion_rect &r : m.rect) r.enable = 1;
  bring_up(p);
  ASSERT_TRUE(wait_until([] { return alarms_of(ALARM_EVENT_MOTION) >= 1; }, 30s)) << log.text();
  std::this_thread::sleep_for(12s);
  std::lock_guard lock(g_mu);
  std::vector<uint32_t> times;
  for (const alarm_event &e : g_alarms)
    if (e.type == ALARM_EVENT_MOTION) times.push_back(e.time);
  ASSERT_GE(times.size(), 1u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 9u);
  EXPECT_EQ(g_alarms[0].value, 10);
}

}  // namespace
}  // namespace camd::test
