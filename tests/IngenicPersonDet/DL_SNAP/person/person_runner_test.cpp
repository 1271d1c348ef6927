// The person-detection runner: the intrusion test, one detection pass over a
// scripted kit (boxes on the OSD and their expiry, reports, tracker), the
// intrusion alarm rule, stop without a thread, refused settings and the fatal
// signals.
#include <gtest/gtest.h>
#include <imp/imp_ivs_persondet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <vector>

#include "alarm_event.h"
#include "camera_test_support.h"
#include "ingenic_person.h"
#include "ingenic_person_pass.h"
#include "person_handle.h"
#include "sdk_cmd.h"
#include "wall_clock.h"

namespace camd::test {
namespace {

struct OsdCall {
  bool draw;
  int group;
  int x0, y0, x1, y1;  // draw only
  int arg;             // draw: colour; show: the show flag
};
struct Report {
  int kind;
  uint32_t time;
  int value;
};

std::mutex g_mu;
std::vector<OsdCall> g_osd;
std::vector<Report> g_person, g_intrusion;
std::vector<std::pair<int, int>> g_tracker;
std::vector<alarm_event> g_alarms;
IVSPersonResult g_result;  // what the scripted kit finds next
int g_venc_ret = 0;

int on_draw(int group, int region, int x0, int y0, int x1, int y1, int colour) {
  std::lock_guard lock(g_mu);
  if (region == PERSON_OSD_REGION) g_osd.push_back({true, group, x0, y0, x1, y1, colour});
  return 1;
}
int on_show(int group, int region, int show, void *) {
  std::lock_guard lock(g_mu);
  if (region == PERSON_OSD_REGION) g_osd.push_back({false, group, 0, 0, 0, 0, show});
  return 1;
}
void on_person(int kind, uint32_t time, int value) {
  std::lock_guard lock(g_mu);
  g_person.push_back({kind, time, value});
}
void on_intrusion(int kind, uint32_t time, int value) {
  std::lock_guard lock(g_mu);
  g_intrusion.push_back({kind, time, value});
}
int on_tracker(int x, int y) {
  std::lock_guard lock(g_mu);
  g_tracker.emplace_back(x, y);
  return 0;
}
int on_venc_get(int, void *arg) {
  auto *v = static_cast<camera_venc_param *>(arg);
  v->width = 1280;
  v->height = 720;
  return g_venc_ret;
}
int on_alarm_push(int, void *arg) {
  std::lock_guard lock(g_mu);
  g_alarms.push_back(*static_cast<alarm_event *>(arg));
  return 0;
}

// A kit whose result is g_result.
int kit_ok(IMPIVSInterface *, IMPFrameInfo *) { return 0; }
int kit_result(IMPIVSInterface *, void **out) {
  *out = &g_result;
  return 0;
}
int kit_release(IMPIVSInterface *, void *) { return 0; }
int kit_fail(IMPIVSInterface *, IMPFrameInfo *) { return -1; }

class PersonRunnerTest : public RootTest {
 protected:
  PersonRunnerTest() {
    {
      std::lock_guard lock(g_mu);
      g_osd.clear();
      g_person.clear();
      g_intrusion.clear();
      g_tracker.clear();
      g_alarms.clear();
    }
    g_result = {};
    g_venc_ret = 0;
    info.enable = 1;
    info.sustain = 10;
    info.width = 640;
    info.height = 360;
    info.show_main = 1;
    info.show_sub = 1;
    info.show_color = 0x00ff00;
    info.tracker_enable = 1;
    info.invasion_enable = 1;
    const invasion_point corners[4] = {{0, 0, 0}, {1, 10, 0}, {2, 10, 10}, {3, 0, 10}};
    std::copy(corners, corners + 4, info.invasion_area);
    ingenic_person_init(&info);
    const person_osd_ops ops{on_draw, on_show};
    ingenic_person_osd_ops_set(&ops);
    Ingenic_People_DetectCall_Set(on_person);
    Ingenic_People_DetectCall_Invasion_Set(on_intrusion);
    ingenic_person_tracker_register(on_tracker);
    sdk_cmd_register(SDK_CMD_CAMERA_VENC_PARAM_GET, on_venc_get, 1);
    sdk_cmd_register(SDK_CMD_ALARM_EVENT_PUSH, on_alarm_push, 1);
    kit.preProcessSync = kit_ok;
    kit.processAsync = kit_ok;
    kit.getResult = kit_result;
    kit.releaseResult = kit_release;
  }
  ~PersonRunnerTest() override {
    person_boxes_clear();
    ingenic_person_osd_ops_set(nullptr);
    ingenic_person_tracker_register(nullptr);
    sdk_cmd_unregister(SDK_CMD_CAMERA_VENC_PARAM_GET);
    sdk_cmd_unregister(SDK_CMD_ALARM_EVENT_PUSH);
  }
  void boxes(std::initializer_list<IVSPersonBox> bs) {
    g_result = {};
    for (const IVSPersonBox &b : bs) g_result.box[g_result.count++] = b;
  }
  // One pass of the thread: expiry, then the kit on a frame.
  int pass() {
    person_box_expiry();
    IMPFrameInfo frame{};
    return person_pass(&kit, &frame, &times);
  }
  std::vector<OsdCall> osd_taken() {
    std::lock_guard lock(g_mu);
    std::vector<OsdCall> out;
    out.swap(g_osd);
    return out;
  }
  void set_clock(time_t t) { ASSERT_EQ(camd::wall_set_ms(int64_t{t} * 1000), 0); }

  LogCapture log{root};
  personDet_info info{};
  IMPIVSInterface kit{};
  person_pass_times times;
};

// Even-odd crossings over the corners (0,0) (10,0) (10,10) (0,10): the left
// and top edges are inside, the right and bottom edges outside.
TEST_F(PersonRunnerTest, IntrusionAreaEdges) {
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{0, 5, true},   {5, 0, true},   {10, 5, false}, {5, 10, false}, {5, 5, true},
                        {-1, 5, false}, {5, -1, false}, {11, 5, false}, {0, 0, true},   {9, 9, true}};
  for (const Case &c : cases) EXPECT_EQ(Check_Intrusion_Area(c.x, c.y), c.inside) << c.x << "," << c.y;
  // A quadrilateral that is not a rectangle, corners in order.
  const invasion_point diamond[4] = {{0, 50, 0}, {1, 100, 50}, {2, 50, 100}, {3, 0, 50}};
  std::copy(diamond, diamond + 4, info.invasion_area);
  EXPECT_TRUE(Check_Intrusion_Area(50, 50));
  EXPECT_FALSE(Check_Intrusion_Area(10, 10));
  EXPECT_FALSE(Check_Intrusion_Area(90, 90));
}

// Boxes are drawn scaled on the main stream and as they are on the sub
// stream, in the show colour; the tracker gets the largest box's centre.
TEST_F(PersonRunnerTest, BoxesDrawnOnBothStreamsAndTracked) {
  boxes({{100, 50, 200, 250, 0.9f, {}}, {300, 100, 320, 140, 0.8f, {}}});
  ASSERT_EQ(pass(), 0);
  const std::vector<OsdCall> calls = osd_taken();
  std::vector<OsdCall> draws;
  for (const OsdCall &c : calls)
    if (c.draw) draws.push_back(c);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].group, 0);
  EXPECT_EQ(draws[0].x0, 200);
  EXPECT_EQ(draws[0].y0, 100);
  EXPECT_EQ(draws[0].x1, 400);
  EXPECT_EQ(draws[0].y1, 500);
  EXPECT_EQ(static_cast<uint32_t>(draws[0].arg), 0xff00ff00u);
  EXPECT_EQ(draws[1].group, 1);
  EXPECT_EQ(draws[1].x0, 100);
  EXPECT_EQ(draws[1].y1, 250);
  std::lock_guard lock(g_mu);
  ASSERT_EQ(g_tracker.size(), 1u);
  EXPECT_EQ(g_tracker[0], std::make_pair(150, 150));
}

// show_main 0 and show_sub 0 draw nothing, yet report and track.
TEST_F(PersonRunnerTest, NothingShownStillReportsAndTracks) {
  info.show_main = 0;
  info.show_sub = 0;
  boxes({{100, 50, 200, 250, 0.9f, {}}});
  ASSERT_EQ(pass(), 0);
  EXPECT_TRUE(osd_taken().empty());
  std::lock_guard lock(g_mu);
  EXPECT_EQ(g_person.size(), 1u);
  EXPECT_EQ(g_tracker.size(), 1u);
}

// Without the main stream's size the boxes are not drawn, the reports and the
// tracker still come.
TEST_F(PersonRunnerTest, MainSizeUnreadableSkipsDrawing) {
  g_venc_ret = -1;
  boxes({{100, 50, 200, 250, 0.9f, {}}});
  ASSERT_EQ(pass(), 0);
  for (const OsdCall &c : osd_taken()) EXPECT_FALSE(c.draw);
  EXPECT_TRUE(log.contains("SDK_CMD_CAMERA_VENC_PARAM_GET Error, ERRCODE: -1")) << log.text();
  std::lock_guard lock(g_mu);
  EXPECT_EQ(g_person.size(), 1u);
  EXPECT_EQ(g_tracker.size(), 1u);
}

// The boxes stay until the pass in which the empty-pass count goes from 6 to
// 7; the pass right after a detection does not count, a later detection does
// not reset the count.
TEST_F(PersonRunnerTest, BoxesExpireOnTheSeventhEmptyPass) {
  auto hides = [](const std::vector<OsdCall> &calls) {
    int n = 0;
    for (const OsdCall &c : calls) n += !c.draw && c.arg == 0;
    return n;
  };
  boxes({{100, 50, 200, 250, 0.9f, {}}, {300, 100, 320, 140, 0.8f, {}}});
  ASSERT_EQ(pass(), 0);
  osd_taken();
  boxes({});
  // The detection's own pass counted 0 -> 1 (nothing was drawn before it);
  // pass 1 follows the detection; passes 2..6 count 1 -> 6: nothing hidden.
  for (int i = 1; i <= 6; ++i) {
    ASSERT_EQ(pass(), 0);
    EXPECT_EQ(hides(osd_taken()), 0) << i;
  }
  // Count 6 -> 7: both boxes hidden on both groups.
  ASSERT_EQ(pass(), 0);
  EXPECT_EQ(hides(osd_taken()), 4);
  ASSERT_EQ(pass(), 0);
  EXPECT_EQ(hides(osd_taken()), 0);

  // Five empty passes and a detection pass count 0 -> 6; the pass right after
  // the detection does not count; the next one hides.
  for (int i = 0; i < 4; ++i) pass();
  boxes({{10, 10, 20, 20, 0.9f, {}}});
  ASSERT_EQ(pass(), 0);
  osd_taken();
  boxes({});
  ASSERT_EQ(pass(), 0);  // right after the detection
  int passes = 0;
  while (hides(osd_taken()) == 0 && passes < 10) {
    ASSERT_EQ(pass(), 0);
    ++passes;
  }
  EXPECT_EQ(passes, 1);
}

// With sustain 10 a person is reported at most once in 9 seconds; the
// intrusion report follows the same rule, for centres inside the area.
TEST_F(PersonRunnerTest, ReportsAtMostOncePerSustain) {
  boxes({{0, 0, 10, 10, 0.9f, {}}});  // centre (5, 5): inside
  const time_t t0 = 1800000000;
  const int steps[] = {0, 1, 8, 9, 10, 17, 18};
  for (int s : steps) {
    set_clock(t0 + s);
    ASSERT_EQ(pass(), 0);
  }
  std::lock_guard lock(g_mu);
  ASSERT_EQ(g_person.size(), 3u);
  EXPECT_EQ(g_person[0].time, static_cast<uint32_t>(t0));
  EXPECT_EQ(g_person[1].time, static_cast<uint32_t>(t0 + 9));
  EXPECT_EQ(g_person[2].time, static_cast<uint32_t>(t0 + 18));
  EXPECT_EQ(g_person[0].kind, 4);
  EXPECT_EQ(g_person[0].value, 10);
  ASSERT_EQ(g_intrusion.size(), 3u);
  EXPECT_EQ(g_intrusion[0].kind, 3);
}

// No person report with enable 0, no intrusion report with invasion_enable 0
// or a centre outside the area.
TEST_F(PersonRunnerTest, DisabledReportsAreNotMade) {
  info.enable = 0;
  info.invasion_enable = 0;
  boxes({{0, 0, 10, 10, 0.9f, {}}});
  ASSERT_EQ(pass(), 0);
  info.invasion_enable = 1;
  boxes({{100, 100, 110, 110, 0.9f, {}}});
  set_clock(1800000100);
  ASSERT_EQ(pass(), 0);
  std::lock_guard lock(g_mu);
  EXPECT_TRUE(g_person.empty());
  EXPECT_TRUE(g_intrusion.empty());
  EXPECT_EQ(g_tracker.size(), 2u);
}

// An intrusion alarm only when more than the sustain time passed since the
// last one; person reports always become alarms.
TEST_F(PersonRunnerTest, IntrusionAlarmNeedsMoreThanSustain) {
  people_detect_invasion_reset();
  struct Case {
    uint32_t time;
    bool alarm;
  };
  const Case cases[] = {{1000, true}, {1005, false}, {1010, false}, {1011, true}, {1021, false}, {1022, true}};
  for (const Case &c : cases) people_detect_invasion_back(3, c.time, 10);
  people_detect_back(4, 1000, 10);
  std::lock_guard lock(g_mu);
  std::vector<uint32_t> intrusions;
  for (const alarm_event &e : g_alarms)
    if (e.type == ALARM_EVENT_INTRUSION) intrusions.push_back(e.time);
  EXPECT_EQ(intrusions, (std::vector<uint32_t>{1000, 1011, 1022}));
  EXPECT_EQ(g_alarms.back().type, ALARM_EVENT_PERSON);
  EXPECT_EQ(g_alarms.back().value, 10);
}

// A failing kit step ends the thread's work (-1) with its log line.
TEST_F(PersonRunnerTest, KitFailureEndsThePass) {
  kit.processAsync = kit_fail;
  EXPECT_EQ(pass(), -1);
  EXPECT_TRUE(log.contains("[personDet] processAsync_err")) << log.text();
}

// Stopping with no thread logs the thread id 0 and returns 0; settings
// beyond the tables are refused at start.
TEST_F(PersonRunnerTest, StopWithoutThreadAndRefusedSettings) {
  ASSERT_EQ(person_handle_init(&info), 0);
  EXPECT_EQ(person_handle_stop(), 0);
  EXPECT_TRUE(log.contains("s_camera_handle.m_personDetPid:0")) << log.text();
  info.permcnt = 5;
  EXPECT_EQ(person_handle_start(), -1);
  info.permcnt = 1;
  info.perms[0].pcnt = 9;
  EXPECT_EQ(person_handle_start(), -1);
  EXPECT_TRUE(log.contains("Ingenic_System_PersonDet_Start failed")) << log.text();
  EXPECT_EQ(person_handle_init(nullptr), -1);
}

// The exit status of a child that runs body.
int child_status(void (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A broken pipe or a continue signal does not end the process; a termination
// signal ends it with 255.
TEST(PersonRunnerSignals, TerminationEndsWith255ButPipeAndContinueDoNot) {
  static personDet_info info{};
  EXPECT_EQ(child_status([] {
              signal(SIGPIPE, [](int) {});
              signal(SIGCONT, [](int) {});
              ingenic_person_init(&info);
              raise(SIGPIPE);
              raise(SIGCONT);
            }),
            0);
  for (int signo : {SIGTERM, SIGQUIT}) {
    static int s_signo;
    s_signo = signo;
    EXPECT_EQ(child_status([] {
                ingenic_person_init(&info);
                raise(s_signo);
                _exit(1);
              }),
              255)
        << signo;
  }
}

// Termination handling already in place (the system module's) stays in force.
TEST(PersonRunnerSignals, ExistingTerminationHandlingStays) {
  static personDet_info info{};
  EXPECT_EQ(child_status([] {
              signal(SIGTERM, [](int) { _exit(42); });
              ingenic_person_init(&info);
              raise(SIGTERM);
              _exit(1);
            }),
            42);
}

}  // namespace
}  // namespace camd::test
