// The person-detection runner: state, detection thread, start and stop.
#include "ingenic_person.h"

#include <imp/imp_framesource.h>
#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <vector>

#include "ingenic_ivs_person.h"
#include "ingenic_osd.h"
#include "ingenic_person_pass.h"
#include "sdk_cmd.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

constexpr int kMainGroup = 0;
constexpr int kSubGroup = 1;
constexpr int kPersonKind = 4;
constexpr int kIntrusionKind = 3;

// Centre and area of the biggest box seen in the current pass. Area starts at 0, so a box without
// area never replaces the initial centre (0, 0).
struct Largest {
  int x = 0, y = 0;
  int64_t area = 0;
};

// State shared by the detection thread and the control calls. Start and stop take life before mu;
// the detection thread takes only mu. The callbacks and OSD calls are atomics, so they can be
// replaced without waiting for a pass to end.
struct PersonRunner {
  std::atomic<personDet_info *> info{nullptr};
  IMPIVSInterface *kit = nullptr;  // under mu
  std::mutex mu;                   // the module mutex: a whole pass, or a parameter change
  std::mutex life;                 // start and stop against each other
  std::atomic<int> running{0};
  std::atomic<camera_person_tracker_cb> tracker{nullptr};
  std::atomic<person_alarm_cb> person_cb{nullptr};
  std::atomic<person_alarm_cb> invasion_cb{nullptr};
  // The detection thread's.
  int drawn = 0;
  // Set by a pass that found persons and consumed by the next expiry call, which then leaves the
  // counter alone.
  bool drawn_last = false;
  int empty_passes = 0;
  Largest largest;
  std::atomic<decltype(person_osd_ops::draw)> osd_draw{ingenic_osd_DrawRECT};
  std::atomic<decltype(person_osd_ops::show)> osd_show{ingenic_osd_Show};
};

PersonRunner &runner() {
  static PersonRunner r;
  return r;
}

// Sends one hide call per box counted in drawn, so it must run before drawn is overwritten with a
// new count.
void hide_boxes(PersonRunner &r, bool main, bool sub) {
  const auto show = r.osd_show.load();
  for (int i = 0; i < r.drawn; ++i) {
    if (main) show(kMainGroup, PERSON_OSD_REGION, 0, nullptr);
    if (sub) show(kSubGroup, PERSON_OSD_REGION, 0, nullptr);
  }
}

void draw_box(PersonRunner &r, int group, int x0, int y0, int x1, int y1, int colour) {
  r.osd_draw.load()(group, PERSON_OSD_REGION, x0, y0, x1, y1, colour);
  r.osd_show.load()(group, PERSON_OSD_REGION, 1, nullptr);
}

// Draws one box on the OSD as the show flags ask; false when the main
// stream's size cannot be read (the result's remaining boxes are not drawn).
bool draw_person(PersonRunner &r, const personDet_info &s, const IVSPersonBox &b) {
  // Forces the top byte to 0xff and keeps the lower three: 0x0000ff00 becomes 0xff00ff00.
  const int colour = static_cast<int>(static_cast<uint32_t>(s.show_color) | 0xff000000u);
  if (s.show_main == 1) {
    camera_venc_param venc{};
    venc.chn = 0;
    const int ret = SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &venc);
    if (ret != 0) {
      LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_VENC_PARAM_GET Error, ERRCODE: %d", ret);
      return false;
    }
    if (s.width <= 0 || s.height <= 0) return false;
    // Boxes come in snap coordinates and are scaled to the main stream: with a snap width of 640
    // and a stream width of 1920, x = 100 becomes 300. The product is taken in 64 bits so that it
    // cannot overflow an int. The sub stream gets the coordinates unscaled.
    auto sx = [&](int x) { return static_cast<int>(int64_t{x} * venc.width / s.width); };
    auto sy = [&](int y) { return static_cast<int>(int64_t{y} * venc.height / s.height); };
    draw_box(r, kMainGroup, sx(b.x0), sy(b.y0), sx(b.x1), sy(b.y1), colour);
    if (s.show_sub == 1) draw_box(r, kSubGroup, b.x0, b.y0, b.x1, b.y1, colour);
  } else if (s.show_sub == 1) {
    draw_box(r, kSubGroup, b.x0, b.y0, b.x1, b.y1, colour);
  }
  return true;
}

// Runs once per box but limits both reports by time. With sustain 10, a person notified at second
// 100 is notified again from second 109 on. The times live in the thread's own record, so they
// start at zero with each new thread and the first detection passes.
void report(PersonRunner &r, const personDet_info &s, const IVSPersonBox &b, person_pass_times &t) {
  const time_t now = camd::wall_seconds();
  if (now - t.last_person >= s.sustain - 1) {
    // Moves even when enable is off, so switching it on can still wait for the rest of the
    // interval.
    t.last_person = now;
    if (s.enable == 1) {
      const person_alarm_cb cb = r.person_cb.load();
      LOG_I("PersonDet detect done func %p time %u", reinterpret_cast<void *>(cb), static_cast<unsigned>(now));
      if (cb != nullptr) cb(kPersonKind, static_cast<uint32_t>(now), s.sustain);
    }
  }
  const int cx = b.x0 + (b.x1 - b.x0) / 2, cy = b.y0 + (b.y1 - b.y0) / 2;
  const int64_t area = int64_t{b.x1 - b.x0} * (b.y1 - b.y0);
  // The strict comparison keeps the first of several boxes of equal area.
  if (area > r.largest.area) r.largest = {cx, cy, area};
  const time_t now2 = camd::wall_seconds();
  // The area test comes second, so it is skipped while the interval is still running; a centre
  // outside the area does not move last_hit.
  if (now2 - t.last_hit >= s.sustain - 1 && Check_Intrusion_Area(cx, cy)) {
    t.last_hit = now2;
    const person_alarm_cb cb = r.invasion_cb.load();
    if (s.invasion_enable == 1 && cb != nullptr) cb(kIntrusionKind, static_cast<uint32_t>(now2), s.sustain);
  }
}

void *Get_IvsPersonDet_Proc(void *arg) {
  prctl(PR_SET_NAME, "personDet_proc");
  PersonRunner &r = runner();
  auto *s = static_cast<personDet_info *>(arg);
  // NV12 stores one colour pair per 2 x 2 pixels, so both sides must be even.
  if (s->width <= 0 || s->height <= 0 || s->width % 2 || s->height % 2) {
    LOG_E("malloc sub nv12 buffer failed(%d)", 0);
    return nullptr;
  }
  // NV12 needs one and a half bytes per pixel: 640 x 360 gives 345600.
  std::vector<uint8_t> buffer(static_cast<size_t>(s->width) * s->height * 3 / 2);
  person_pass_times times;
  while (r.running.load() == 1) {
    person_box_expiry();
    // Held over the snap and the whole pass, so the kit's parameters cannot change between its
    // calls.
    std::unique_lock lock(r.mu);
    IMPFrameInfo frame{};
    if (IMP_FrameSource_SnapFrame(s->channel, PIX_FMT_NV12, s->width, s->height, buffer.data(), &frame) != 0) {
      LOG_E("%d get frame failed try again", 1);
      struct timespec pause {
        0, 30 * 1000 * 1000
      };
      nanosleep(&pause, nullptr);
      continue;
    }
    // Ends the thread but leaves its id in the handle, so a new start does nothing until a stop
    // has joined it.
    if (person_pass(r.kit, &frame, &times) != 0) break;
    // Released before the pause to give a waiting parameter change its chance between two passes.
    lock.unlock();
    struct timespec pause {
      0, 20 * 1000 * 1000
    };
    nanosleep(&pause, nullptr);
  }
  person_boxes_clear();
  LOG_D("[personDet] exit");
  return nullptr;
}

// The fatal signals the runner takes over when nothing handles them yet.
// Where the system module's termination handling is in place it stays: it
// logs the same line and ends the process with the same status, after its
// watchdog and exit-flag work. A broken pipe and a continue signal are never
// taken over: they must not end the process.
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGTTOU, SIGTTIN, SIGQUIT, SIGTSTP, SIGHUP};

void install_signals() {
  struct sigaction sa {};
  sa.sa_handler = Ingenic_System_HandleSig;
  sigemptyset(&sa.sa_mask);
  for (int signo : kFatalSignals) {
    struct sigaction old {};
    // Only the default action is replaced, so an ignored signal stays ignored. The SA_SIGINFO test
    // matters because such a handler is kept in sa_sigaction, and sa_handler then says nothing
    // about it.
    if (sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && (old.sa_flags & SA_SIGINFO) == 0)
      sigaction(signo, &sa, nullptr);
  }
}

// Writes the decimal digits of v (0 .. 9999, at least `width` of them).
char *put_number(char *p, int v, int width) {
  char digits[12];
  int n = 0;
  unsigned u = v < 0 ? 0u : static_cast<unsigned>(v);
  // Digits are produced lowest first, padded with zeros and then copied out backwards: 42 at width
  // 4 is stored as 2, 4, 0, 0 and written as 0042. The loop body runs at least once, so 0 still
  // gives a digit.
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 && n < 10);
  while (n < width) digits[n++] = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

char *put_text(char *p, const char *s) {
  while (*s != '\0') *p++ = *s++;
  return p;
}

}  // namespace

void Ingenic_System_HandleSig(int signo) {
  // Only what is safe in signal context: the line is built by hand and
  // written with one write(2); the logger and exit() take locks the
  // interrupted thread may hold.
  char line[128];
  char *p = put_text(line, "[Ingenic_System_HandleSig][");
  p = put_number(p, __LINE__, 4);
  p = put_text(p, "]mprogram termination abnormally! signo ");
  p = put_number(p, signo, 1);
  *p++ = '\n';
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, line, static_cast<size_t>(p - line));
  _exit(255);
}

void ingenic_person_osd_ops_set(const person_osd_ops *ops) {
  PersonRunner &r = runner();
  r.osd_draw = ops != nullptr ? ops->draw : ingenic_osd_DrawRECT;
  r.osd_show = ops != nullptr ? ops->show : ingenic_osd_Show;
}

void person_box_expiry() {
  PersonRunner &r = runner();
  if (r.drawn_last) {
    r.drawn_last = false;
    return;
  }
  // The counter is compared before it is raised: starting from 0, six calls only count, and the
  // seventh sees 6 and hides the boxes.
  if (r.empty_passes++ > 5) {
    const personDet_info *s = r.info.load();
    hide_boxes(r, s != nullptr && s->show_main == 1, s != nullptr && s->show_sub == 1);
    r.empty_passes = 0;
    r.drawn = 0;
  }
}

// Takes one frame through the kit in a fixed order: preprocess, process, fetch, release. The
// caller must hold mu, as the detection thread does. When nobody is found the old boxes stay on
// screen, and person_box_expiry removes them later.
int person_pass(IMPIVSInterface *kit, IMPFrameInfo *frame, person_pass_times *times) {
  PersonRunner &r = runner();
  personDet_info *s = r.info.load();
  if (kit == nullptr || s == nullptr || times == nullptr) return -1;
  if (kit->preProcessSync(kit, frame) < 0) {
    LOG_E("[personDet] preProcessSync_err");
    return -1;
  }
  if (kit->processAsync(kit, frame) < 0) {
    LOG_E("[personDet] processAsync_err");
    return -1;
  }
  void *out = nullptr;
  if (kit->getResult(kit, &out) < 0 || out == nullptr) {
    LOG_E("[personDet] getResult_err");
    return -1;
  }
  const auto *result = static_cast<const IVSPersonResult *>(out);
  // A kit count beyond its box table is cut to the table.
  const int n = result->count < 0 ? 0 : (result->count > IVS_PERSON_MAX ? IVS_PERSON_MAX : result->count);
  if (n > 0) {
    r.drawn_last = true;
    // Still uses the previous pass's count; only afterwards is drawn set to the new one.
    hide_boxes(r, s->show_main == 1, s->show_sub == 1);
    r.drawn = n;
    bool drawing = true;
    for (int i = 0; i < n; ++i) {
      const IVSPersonBox &b = result->box[i];
      // A failed draw stops the drawing for this result only; the remaining boxes are still
      // reported.
      if (drawing) drawing = draw_person(r, *s, b);
      report(r, *s, b, *times);
    }
    const camera_person_tracker_cb tracker = r.tracker.load();
    // The tracker gets the centre of the largest box in snap coordinates, once per pass with
    // persons.
    if (tracker != nullptr && s->tracker_enable == 1) tracker(r.largest.x, r.largest.y);
    r.largest = {};
  }
  // result points into what the kit handed out, so the boxes must not be read after this call.
  if (kit->releaseResult(kit, &out) < 0) {
    LOG_E("[personDet] releaseResult_err");
    return -1;
  }
  return 0;
}

void person_boxes_clear() {
  PersonRunner &r = runner();
  // Hides on both groups whatever the show flags say, because they may have changed since the
  // boxes were drawn.
  hide_boxes(r, true, true);
  r.drawn = 0;
  r.empty_passes = 0;
}

// Counts the edges crossed by a ray running from the point towards larger x. In a square from (0,
// 0) to (100, 100), the point (50, 50) crosses only the right edge and is inside, while (-10, 50)
// crosses two and is outside.
bool Check_Intrusion_Area(int x, int y) {
  const personDet_info *s = runner().info.load();
  if (s == nullptr) return false;
  const invasion_point *p = s->invasion_area;
  int crossings = 0;
  // j starts at the last corner, so the first edge tested is the one that closes the shape.
  for (int i = 0, j = 3; i < 4; j = i++) {
    const int64_t xi = p[i].point_x, yi = p[i].point_y, xj = p[j].point_x, yj = p[j].point_y;
    // One end counts as above only when y is strictly less, so a corner exactly at y is not
    // counted twice when an outline passes through it. Horizontal edges drop out here, which also
    // keeps the division below from dividing by zero.
    if ((y < yi) != (y < yj)) {
      // yi != yj here: the two ends lie on different sides of y.
      const int64_t xc = xi + (xj - xi) * (y - yi) / (yj - yi);
      if (x < xc) ++crossings;
    }
  }
  return crossings == 1 || crossings == 3;
}

int ingenic_person_init(personDet_info *settings) {
  install_signals();
  // Keeps the pointer, not a copy: the record must outlive the runner, and the thread reads its
  // fields live.
  runner().info = settings;
  return 0;
}

int ingenic_person_uninit() { return 0; }

// The kit is made and published, and running is set, before the thread exists, because the thread
// tests running as soon as it enters its loop. If the thread cannot be created, these steps are
// undone.
int ingenic_person_start(person_handle *handle) {
  PersonRunner &r = runner();
  if (handle == nullptr) return -1;
  std::lock_guard life(r.life);
  if (handle->m_personDetPid != 0) return 0;
  personDet_info *s = r.info.load();
  IMPIVSInterface *kit = nullptr;
  if (s == nullptr || ingenic_IVS_PersonDet_Start(s, &kit) != 1) {
    LOG_E("Ingenic_System_PersonDet_Start failed\n");
    return -1;
  }
  {
    std::lock_guard lock(r.mu);
    r.kit = kit;
  }
  s->reserved[2] = 0;
  r.running = 1;
  pthread_t tid{};
  if (pthread_create(&tid, nullptr, Get_IvsPersonDet_Proc, s) != 0) {
    LOG_E("Create Get_IvsPersonDet_Proc failed\n");
    r.running = 0;
    std::lock_guard lock(r.mu);
    ingenic_IVS_PersonDet_Stop(r.kit);
    r.kit = nullptr;
    return -1;
  }
  handle->m_personDetPid = tid;
  LOG_I("IvsPersonDet_Proc start OK");
  return 0;
}

int ingenic_person_stop(person_handle *handle) {
  PersonRunner &r = runner();
  if (handle == nullptr) return 0;
  std::lock_guard life(r.life);
  LOG_W("s_camera_handle.m_personDetPid:%d", static_cast<int>(handle->m_personDetPid));
  if (handle->m_personDetPid == 0) return 0;
  r.running = 0;
  // Joined without holding mu: the thread needs mu to finish its pass, so holding it here would
  // deadlock. The kit can be released only once the thread has stopped using it.
  pthread_join(handle->m_personDetPid, nullptr);
  handle->m_personDetPid = 0;
  std::lock_guard lock(r.mu);
  ingenic_IVS_PersonDet_Stop(r.kit);
  r.kit = nullptr;
  LOG_I("IvsPersonDet_Proc stop OK");
  return 0;
}

// Without a kit this does nothing, as the next start reads the same record anyway. It must not be
// called from the runner's callbacks, since they run inside a pass that already holds mu.
int ingenic_person_set_param() {
  PersonRunner &r = runner();
  std::lock_guard lock(r.mu);
  if (r.kit != nullptr) ingenic_IVS_PersonDet_Set(r.info.load(), &r.kit);
  return 0;
}

int ingenic_person_tracker_register(camera_person_tracker_cb callback) {
  runner().tracker = callback;
  return 0;
}

// Takes effect from the next report; null turns the person callback off.
int Ingenic_People_DetectCall_Set(person_alarm_cb callback) {
  runner().person_cb = callback;
  return 0;
}

int Ingenic_People_DetectCall_Invasion_Set(person_alarm_cb callback) {
  runner().invasion_cb = callback;
  return 0;
}
