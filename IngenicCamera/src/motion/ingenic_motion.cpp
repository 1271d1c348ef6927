// Motion detection: the kit on the analysis channel, the detection task and
// its alarm, outline, tracker and area callbacks.
#include "ingenic_motion.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

#include "alarm_event.h"
#include "ingenic_ivs_move.h"
#include "ingenic_motion_check.h"
#include "ingenic_osd.h"
#include "stop_thread.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace {

// Hands the grid to the detection kit and runs a thread that takes the kit's results, evaluates
// each one and pushes alarm events. Init has to come first, since it keeps the settings record
// that start turns into kit parameters. Start brings up the kit and then the thread; stop takes
// them down in the reverse order, both under one mutex. The record pointer, the callbacks and the
// OSD calls are atomics, because they can be replaced while the thread reads them.
constexpr int kKitChannel = 0;
constexpr int kKitGroup = 0;

struct Largest {
  int x = 0, y = 0;
  int64_t area = 0;
};

struct MotionState {
  std::mutex mu;  // start and stop against each other
  camd::StopThread thread;
  bool running = false;
  std::atomic<int> type{0};
  std::atomic<camera_motion_tracker_cb> tracker{nullptr};
  std::atomic<camera_motion_area_cb> area{nullptr};
  std::atomic<motion_info *> info{nullptr};
  // Holds a pointer into rects and the interface needed for stopping, so it has to last as long as
  // the kit runs.
  ingenic_ivs_move_block block{};
  std::vector<IVSMoveRect> rects;  // the grid handed to the kit
  Largest largest;                 // the detection thread's
  std::atomic<decltype(motion_osd_ops::draw)> osd_draw{ingenic_osd_DrawRECT};
  std::atomic<decltype(motion_osd_ops::show)> osd_show{ingenic_osd_Show};
};

MotionState &state() {
  // Never destroyed: the detection thread may still run while a signal's
  // handler ends the process.
  static MotionState &s = *new MotionState;
  return s;
}

// All edges are inclusive: with x 100 and w 50, a point at 150 is still inside, so a region that
// merely touches a cell hits it.
bool corner_in(int px, int py, int x, int y, int w, int h) { return x <= px && px <= x + w && y <= py && py <= y + h; }

// The single-cell rule: a corner of the region inside the cell, or the cell
// inside the region (all inclusive).
bool single_cell_hit(const IVSMoveRect &r, const motion_rect &cell) {
  const int x = cell.x, y = cell.y, w = cell.w, h = cell.h;
  if (corner_in(r.x0, r.y0, x, y, w, h) || corner_in(r.x1, r.y0, x, y, w, h) || corner_in(r.x0, r.y1, x, y, w, h) ||
      corner_in(r.x1, r.y1, x, y, w, h))
    return true;
  return r.x0 <= x && r.y0 <= y && r.x1 >= x + w && r.y1 >= y + h;
}

void Ingenic_IVS_Md_Notic(time_t now, int sustain) {
  LOG_I("MotionDet detect done time %u", static_cast<unsigned>(now));
  alarm_event event{ALARM_EVENT_MOTION, static_cast<uint32_t>(now), sustain};
  SDK_Cmd_Impl(SDK_CMD_ALARM_EVENT_PUSH, &event);
}

void ingenic_ivs_md_task(MotionState &s) {
  // Zero lies far in the past, so the first motion raises an alarm without waiting.
  time_t last = 0;
  while (!s.thread.stopping()) {
    const time_t now = camd::wall_seconds();
    IVSMoveResult *result = nullptr;
    if (ingenic_IVS_Move_GetResult(kKitChannel, &result) != 1) {
      LOG_E("ingenic_IVS_Move_GetResult erro");
      return;
    }
    const int motion = IVS_MD_Check(result);
    motion_info *info = s.info.load();
    // Spaces out the alarms: with a sustain of 10, the next event comes 9 seconds after the last
    // at the earliest. The enable flag governs this event only; outlines and callbacks already
    // happened inside IVS_MD_Check.
    if (motion == 1 && info != nullptr && info->enable == 1 && now - last >= info->sustain - 1) {
      Ingenic_IVS_Md_Notic(now, info->sustain);
      last = now;
    }
    // Released only after the evaluation, which reads the regions and cells in place.
    if (ingenic_IVS_Move_ReleaseResult(kKitChannel, result) != 1) {
      LOG_E("ingenic_IVS_Move_ReleaseResult erro");
      return;
    }
    s.thread.sleep_ms(10);
  }
}

// The kit's parameter record from the settings; false when the grid cannot
// be handed over: a grid beyond the table, a cell of no width or height (the
// kit divides by the cell size), a sensitivity beyond the min_pos table.
bool build_param(MotionState &s, const motion_info &m) {
  // The divisions and table indexes below rely on the ranges checked here.
  if (!camera_motion_settings_ok(m, "motion settings refused")) return false;
  const int rx = m.alarmmode.rect_x, ry = m.alarmmode.rect_y;
  const int n = rx * ry;
  s.rects.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const motion_rect &r = m.rect[i];
    // The kit takes corners instead of sizes: x 100 with w 50 becomes 100 to 150.
    s.rects[i] = {r.x, r.y, r.x + r.w, r.y + r.h};
  }
  IVSMoveParam &p = s.block.param;
  p = IVSMoveParam{};
  // Levels 1..5 become 0..4, the same shift that picks the min_pos entry.
  p.sense = m.sensitivity - 1;
  p.min_h = m.min_pos[m.sensitivity - 1].h;
  p.min_w = m.min_pos[m.sensitivity - 1].w;
  // The kit gets a pointer into the vector, so rects must not be resized or cleared before the kit
  // has stopped.
  p.rects = s.rects.data();
  p.rect_cnt = n;
  p.skip_cnt = 1;
  p.cell_w = m.width / rx;
  p.cell_h = m.height / ry;
  p.light = 1;
  p.level = 0.7f;
  p.timeon = 40;
  p.timeoff = 300;
  p.model = 0;
  p.width = m.width;
  p.height = m.height;
  return true;
}

}  // namespace

void ingenic_motion_osd_ops_set(const motion_osd_ops *ops) {
  MotionState &s = state();
  s.osd_draw = ops != nullptr ? ops->draw : ingenic_osd_DrawRECT;
  s.osd_show = ops != nullptr ? ops->show : ingenic_osd_Show;
}

// Works in stages: outline the regions and find the largest, tell the tracker, take the outline
// away, then collect the enabled cells that moved. The tracker is called for regions anywhere in
// the picture, while the return value and the area callback depend on enabled cells.
int IVS_MD_Check(const IVSMoveResult *result) {
  MotionState &s = state();
  const motion_info *m = s.info.load();
  if (m == nullptr || result == nullptr) return 0;
  const int rx = m->alarmmode.rect_x, ry = m->alarmmode.rect_y;
  if (!camera_motion_grid_fits(rx, ry)) return 0;
  const motion_osd_ops osd{s.osd_draw.load(), s.osd_show.load()};
  // Clamped to the size of the result's array, so an odd count cannot lead past its end.
  const int regions =
      result->count < 0 ? 0 : (result->count > IVS_MOVE_MAX_REGIONS ? IVS_MOVE_MAX_REGIONS : result->count);
  // A grid of one cell is judged from the regions themselves; larger grids use the kit's list of
  // cells.
  const bool single = rx * ry == 1;
  bool hit = false;
  for (int i = 0; i < regions; ++i) {
    const IVSMoveRect &r = result->rect[i];
    if (single && single_cell_hit(r, m->rect[0])) hit = true;
    const int64_t area = int64_t{r.x1 - r.x0} * (r.y1 - r.y0);
    // The centre is kept with the area: x0 100 and x1 201 give 150. Of equal areas the first one
    // stays.
    if (area > s.largest.area) s.largest = {r.x0 + (r.x1 - r.x0) / 2, r.y0 + (r.y1 - r.y0) / 2, area};
    if (m->show == 1) {
      osd.draw(MOTION_OSD_GROUP, MOTION_OSD_REGION, r.x0, r.y0, r.x1, r.y1, MOTION_OSD_COLOUR);
      osd.show(MOTION_OSD_GROUP, MOTION_OSD_REGION, 1, nullptr);
    }
  }
  if (regions > 0) {
    const camera_motion_tracker_cb tracker = s.tracker.load();
    const int type = s.type.load();
    if (tracker != nullptr && m->tracker_enable == 1 && (type == 0 || type == 2))
      tracker(type, s.largest.x, s.largest.y, 0, 0);
    // Cleared after each result with regions, so a large old region cannot outdo the smaller ones
    // of the next result.
    s.largest = {};
  }
  // Keeps the outline visible for 40 ms before it is hidden. The wait is spent on the detection
  // thread and lengthens every evaluation, even with outlines off.
  struct timespec pause {
    0, 40 * 1000 * 1000
  };
  nanosleep(&pause, nullptr);
  if (m->show == 1)
    for (int i = 0; i < regions; ++i) osd.show(MOTION_OSD_GROUP, MOTION_OSD_REGION, 0, nullptr);

  camera_motion_area_info cells{};
  if (single) {
    if (m->rect[0].enable != 1 || !hit) return 0;
    cells.count = 1;
    cells.cell[0] = 1;
  } else {
    const int listed = result->cell_count < 0
                           ? 0
                           : (result->cell_count > IVS_MOVE_MAX_CELLS ? IVS_MOVE_MAX_CELLS : result->cell_count);
    for (int i = 0; i < listed && cells.count < CAMERA_MOTION_RECTS; ++i) {
      const IVSMoveCell &c = result->cells[i];
      if (c.row < 0 || c.row >= ry || c.column < 0 || c.column >= rx) continue;
      // Row by row, as the grid was laid out: row 2, column 3 of a 10-column grid is cell 23. The
      // index stays below 200 and so fits into a byte.
      const int index = c.row * rx + c.column;
      if (m->rect[index].enable != 0) cells.cell[cells.count++] = static_cast<uint8_t>(index);
    }
    if (cells.count == 0) return 0;
  }
  if (const camera_motion_area_cb area = s.area.load(); area != nullptr) {
    cells.time = static_cast<uint32_t>(camd::wall_seconds());
    area(cells);
  }
  return 1;
}

int ingenic_motion_init(motion_info *motion) {
  if (motion == nullptr) return 0;
  // Only the pointer is kept. A running evaluation sees later changes to the record, but the kit's
  // parameters are built anew only at the next start.
  state().info = motion;
  ingenic_IVS_Move_Init(motion->group);
  return 0;
}

int ingenic_motion_uninit() {
  motion_info *m = state().info.load();
  if (m != nullptr) ingenic_IVS_Move_Exit(m->group);
  return 0;
}

int ingenic_motion_start() {
  MotionState &s = state();
  std::lock_guard lock(s.mu);
  const motion_info *m = s.info.load();
  if (m == nullptr) return -1;
  if (s.running) return 0;
  if (!build_param(s, *m)) return -1;
  const int ret = ingenic_IVS_Move_Start(kKitChannel, kKitGroup, &s.block);
  if (ret != 1) {
    s.rects.clear();
    return ret;
  }
  if (!s.thread.start("md_task", [&s] { ingenic_ivs_md_task(s); })) {
    LOG_E("Create Get_IvsMd_Proc failed");
    // The kit already runs at this point, so it is stopped before the grid it points to is
    // cleared.
    ingenic_IVS_Move_Stop(kKitChannel, s.block.interface);
    s.rects.clear();
    return -1;
  }
  s.running = true;
  LOG_I("ingenic_ivs_md_proc start OK");
  return 0;
}

int ingenic_motion_stop() {
  MotionState &s = state();
  std::lock_guard lock(s.mu);
  if (!s.running) return 0;
  // The thread goes first, because it takes its results from the kit; the grid is cleared only
  // after the kit has stopped.
  s.thread.stop();
  s.running = false;
  const int ret = ingenic_IVS_Move_Stop(kKitChannel, s.block.interface);
  s.block.interface = nullptr;
  s.rects.clear();
  if (ret != 1) return ret;
  LOG_I("ingenic_ivs_md_proc stop OK");
  return 0;
}

int ingenic_motion_tracker_register(int type, camera_motion_tracker_cb callback) {
  MotionState &s = state();
  s.type = type;
  // NULL keeps the tracker registered before; the type changes in either case.
  if (callback != nullptr) s.tracker = callback;
  LOG_W("s_motion_det_info.type:%d, s_motion_det_info.func:0x%x", type,
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
  return 0;
}

int ingenic_motion_ext_register(camera_motion_area_cb callback) {
  if (callback != nullptr) state().area = callback;
  LOG_W("s_motion_det_info.func_ext:0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
  return 0;
}
