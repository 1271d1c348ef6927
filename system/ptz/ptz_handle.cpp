// Pan/tilt control: manual requests wait in the pending record for the "ptz"
// thread (a newer request replaces an older one not yet taken); tracking
// requests move the motor at once on the caller's thread, but only 3000 ms
// after the last manual command. After tracking has been idle for the
// configured time the camera returns to the last manual position.
#include "ptz_handle.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "ptz_back_fun.h"
#include "ptz_clock.h"
#include "ptz_mirror.h"
#include "ptz_tracker.h"
#include "stop_thread.h"
#include "utils_log.h"

namespace {

constexpr int kPeriodMs = 100;
constexpr int64_t kManualQuietMs = 3000;  // no tracking this soon after a manual command
constexpr int kMaxType = 19;

// What the "ptz" thread runs next; type 0: nothing. A preset carries its
// position, so that a manual move finishing meanwhile cannot change it.
struct Pending {
  int type = 0;
  int step = 0;
  int h = 0;
  int v = 0;
};

struct PtzControl {
  std::mutex mu;  // pending, target
  Pending pending;
  int target_h = 0;  // the manual position: the preset, or after the last manual move
  int target_v = 0;
  std::atomic<int> dx{0}, dy{0}, tracking{0}, capture_lost{0};
  std::atomic<bool> tracking_allowed{false};
  std::atomic<bool> return_pending{false};
  std::atomic<int64_t> last_manual_ms{0};  // 0: none yet
  std::atomic<int64_t> last_track_ms{0};   // 0: none yet
  std::atomic<bool> self_check_run{false};
  SystemPtzParam *param = nullptr;
  camd::StopThread thread;
};

PtzControl &ctl() {
  static PtzControl c;
  return c;
}

PtzBackFun *back() { return g_pptz_back_fun; }

template <typename Slot, typename... Args>
int call(Slot slot, Args... args) {
  return slot != nullptr ? slot(args...) : -1;
}

// Left and right swap in a mirrored picture, up and down in a flipped one.
int remap(int type, int mirror) {
  const bool swap_h = mirror == 1 || mirror == 3;
  const bool swap_v = mirror == 2 || mirror == 3;
  switch (type) {
    case PTZ_CMD_LEFT: return swap_h ? PTZ_CMD_RIGHT : type;
    case PTZ_CMD_RIGHT: return swap_h ? PTZ_CMD_LEFT : type;
    case PTZ_CMD_KEEP_LEFT: return swap_h ? PTZ_CMD_KEEP_RIGHT : type;
    case PTZ_CMD_KEEP_RIGHT: return swap_h ? PTZ_CMD_KEEP_LEFT : type;
    case PTZ_CMD_UP: return swap_v ? PTZ_CMD_DOWN : type;
    case PTZ_CMD_DOWN: return swap_v ? PTZ_CMD_UP : type;
    case PTZ_CMD_KEEP_UP: return swap_v ? PTZ_CMD_KEEP_DOWN : type;
    case PTZ_CMD_KEEP_DOWN: return swap_v ? PTZ_CMD_KEEP_UP : type;
    default: return type;
  }
}

void stamp_manual() {
  PtzControl &c = ctl();
  c.last_manual_ms = ptz_now_ms();
  c.tracking_allowed = false;
}

// After a manual move the motor's position is the manual position.
void manual_done() {
  PtzControl &c = ctl();
  stamp_manual();
  std::lock_guard lock(c.mu);
  c.target_h = static_cast<int>(c.param->h_cur_pos);
  c.target_v = static_cast<int>(c.param->v_cur_pos);
}

void start_scan(int (*scan)()) {
  if (scan == nullptr) return;
  std::thread(scan).detach();
}

// Idle: back to the manual position once tracking has rested long enough.
void idle() {
  PtzControl &c = ctl();
  const int64_t last = c.last_track_ms.load();
  if (last == 0 || !c.return_pending.load()) return;
  if (ptz_now_ms() - last < static_cast<int64_t>(c.param->tracke_reset_time)) return;
  if (c.param->tracke_reset != 0) {
    int h, v;
    {
      std::lock_guard lock(c.mu);
      h = c.target_h;
      v = c.target_v;
    }
    LOG_W("**************** ptz restore h_manual_step: %d, v_manual_step: %d", h, v);
    ptz_handle_cmd_set(0, PTZ_CMD_SET_PREST, 0, 0, 0, 0, 0, h, v);
  }
  c.return_pending = false;
}

void run(const Pending &p) {
  PtzControl &c = ctl();
  PtzBackFun *b = back();
  if (b == nullptr) return;
  switch (p.type) {
    case 0: idle(); return;
    case PTZ_CMD_SELF_CHECK:
      call(b->self_check);
      c.self_check_run = true;
      stamp_manual();
      return;
    case PTZ_CMD_RESET:
      call(b->reset);
      stamp_manual();
      return;
    case PTZ_CMD_LEFT: call(b->turn_left, p.step); break;
    case PTZ_CMD_RIGHT: call(b->turn_right, p.step); break;
    case PTZ_CMD_UP: call(b->turn_up, p.step); break;
    case PTZ_CMD_DOWN: call(b->turn_down, p.step); break;
    case PTZ_CMD_KEEP_LEFT: call(b->keep_left); break;
    case PTZ_CMD_KEEP_RIGHT: call(b->keep_right); break;
    case PTZ_CMD_KEEP_UP: call(b->keep_up); break;
    case PTZ_CMD_KEEP_DOWN: call(b->keep_down); break;
    case PTZ_CMD_STOP: call(b->keep_stop); break;
    case PTZ_CMD_SET_PREST: {
      call(b->set_prest, p.h, p.v);
      stamp_manual();
      std::lock_guard lock(c.mu);
      c.target_h = p.h;
      c.target_v = p.v;
      return;
    }
    case PTZ_CMD_HORIZONTAL_SCAN: start_scan(b->horizontal_scan); return;
    case PTZ_CMD_VERTICAL_SCAN: start_scan(b->vertical_scan); return;
    default: LOG_E("ptz cmd error[%d]", p.type); return;
  }
  manual_done();
}

void ptz_handle_task() {
  PtzControl &c = ctl();
  do {
    Pending p;
    {
      std::lock_guard lock(c.mu);
      p = c.pending;
      c.pending = Pending{};
    }
    run(p);
  } while (c.thread.sleep_ms(kPeriodMs));
}

int ptz_handle_set_move_track(int track_mode, int dx, int dy, int tracking, int capture_lost) {
  PtzControl &c = ctl();
  const int64_t now = ptz_now_ms();
  const int64_t manual = c.last_manual_ms.load();
  if (manual != 0 && now - manual >= kManualQuietMs) c.tracking_allowed = true;
  PtzBackFun *b = back();
  if (!c.tracking_allowed.load() || b == nullptr || b->set_move_track == nullptr) return 0;
  c.last_track_ms = now;
  c.return_pending = true;
  b->set_move_track(track_mode, dx, dy, tracking, capture_lost);
  return 0;
}

}  // namespace

int ptz_handle_init(SystemPtzParam *param, PtzParamSaveCallback save) {
  if (param == nullptr) return -1;
  PtzControl &c = ctl();
  {
    std::lock_guard lock(c.mu);
    c.pending = Pending{};
    c.target_h = static_cast<int>(param->h_cur_pos);
    c.target_v = static_cast<int>(param->v_cur_pos);
  }
  c.dx = c.dy = c.tracking = c.capture_lost = 0;
  c.tracking_allowed = c.return_pending = c.self_check_run = false;
  c.last_manual_ms = c.last_track_ms = 0;
  c.param = param;
  PtzBackFun *b = back();
  if (b == nullptr || b->init == nullptr) return -1;
  b->init(param, save);
  return 0;
}

int ptz_handle_uninit() {
  PtzBackFun *b = back();
  if (b != nullptr) call(b->uninit);
  return 0;
}

int ptz_handle_start() {
  PtzControl &c = ctl();
  if (c.param == nullptr) return -1;
  register_tracker_back();
  if (c.thread.started()) return 0;
  if (!c.thread.start("ptz", ptz_handle_task)) {
    LOG_E("pthread_create ptz_handle_task error");
    return -1;
  }
  return 0;
}

int ptz_handle_stop() {
  ctl().thread.stop();
  return 0;
}

int ptz_handle_cmd_set(int track_mode, int type, int step, int dx, int dy, int tracking, int capture_lost, int preset_h,
                       int preset_v) {
  PtzControl &c = ctl();
  const int mirror = ptz_mirror_mode();
  if (type < 0 || type > kMaxType) return -1;
  if (type == PTZ_CMD_MOVE_TRACK) {
    c.dx = dx;
    c.dy = dy;
    c.tracking = tracking;
    c.capture_lost = capture_lost;
    return ptz_handle_set_move_track(track_mode, dx, dy, tracking, capture_lost);
  }
  std::lock_guard lock(c.mu);
  c.tracking_allowed = false;
  c.return_pending = false;
  if (type == PTZ_CMD_SELF_CHECK) {
    c.self_check_run = false;
    c.pending = Pending{type};
  } else if (type >= PTZ_CMD_LEFT && type <= PTZ_CMD_KEEP_DOWN) {
    const int mapped = remap(type, mirror);
    c.pending = Pending{mapped, mapped <= PTZ_CMD_DOWN ? step : 0};
  } else if (type == PTZ_CMD_SET_PREST) {
    c.target_h = preset_h;
    c.target_v = preset_v;
    c.pending = Pending{type, 0, preset_h, preset_v};
  } else {
    c.pending = Pending{type};
  }
  return 0;
}

int ptz_handle_cmd_get(int type, int *out) {
  if (type == PTZ_CMD_MOVE_STATUS) {
    PtzBackFun *b = back();
    if (b != nullptr && b->get_move_track != nullptr) b->get_move_track(out);
  }
  return 0;
}

int ptz_self_check_status_get() { return ctl().self_check_run.load() ? 1 : 0; }
