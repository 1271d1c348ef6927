// Motion detection's evaluation of one kit result: the single-cell hit rule,
// the grid's enabled cells, the tracker, the outline, and the grid and
// settings it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "camera_test_support.h"
#include "ingenic_motion.h"
#include "ingenic_motion_check.h"

namespace camd::test {
namespace {

struct TrackerCall {
  int type, x, y;
};
struct OsdCall {
  bool draw;
  int group, region, arg;  // draw: colour; show: the show flag
};

std::mutex g_mu;
std::vector<TrackerCall> g_tracker;
std::vector<camera_motion_area_info> g_areas;
std::vector<OsdCall> g_osd;

int on_tracker(int type, int x, int y, int tracking, int lost) {
  std::lock_guard lock(g_mu);
  g_tracker.push_back({type, x, y});
  return 0;
}
void on_area(camera_motion_area_info info) {
  std::lock_guard lock(g_mu);
  g_areas.push_back(info);
}
int on_draw(int group, int region, int, int, int, int, int colour) {
  std::lock_guard lock(g_mu);
  g_osd.push_back({true, group, region, colour});
  return 1;
}
int on_show(int group, int region, int show, void *) {
  std::lock_guard lock(g_mu);
  g_osd.push_back({false, group, region, show});
  return 1;
}

class MotionCheck : public RootTest {
 protected:
  MotionCheck() {
    {
      std::lock_guard lock(g_mu);
      g_tracker.clear();
      g_areas.clear();
      g_osd.clear();
    }
    info.width = 640;
    info.height = 360;
    info.sensitivity = 3;
    info.sustain = 3;
    grid(1, 1);
    ingenic_motion_init(&info);
    const motion_osd_ops ops{on_draw, on_show};
    ingenic_motion_osd_ops_set(&ops);
    ingenic_motion_tracker_register(0, on_tracker);
    ingenic_motion_ext_register(on_area);
  }
  ~MotionCheck() override {
    ingenic_motion_osd_ops_set(nullptr);
    ingenic_motion_init(nullptr);
  }
  void grid(int cols, int rows) {
    info.alarmmode = {cols, rows};
    ASSERT_EQ(camera_handle_motion_area_set(cols, rows, &info), 0);
    for (int i = 0; i < cols * rows; ++i) info.rect[i].enable = 1;
  }
  static IVSMoveResult regions(std::initializer_list<IVSMoveRect> rs) {
    IVSMoveResult r{};
    for (const IVSMoveRect &x : rs) r.rect[r.count++] = x;
    return r;
  }

  LogCapture log{root};
  motion_info info{};
};

// One cell: a corner of the region inside it (edges included) or the region
// covering it is a hit; a region crossing it like a plus sign is not.
TEST_F(MotionCheck, SingleCellHitsByCornerOrCover) {
  // The cell is the whole 640 x 360 picture: x 0..640, y 0..360.
  info.rect[0] = {1, 100, 100, 200, 100};  // x 100..300, y 100..200
  struct Case {
    const char *what;
    IVSMoveRect r;
    bool hit;
  };
  const Case cases[] = {
      {"top-left corner on the bottom-right corner", {300, 200, 400, 300}, true},
      {"bottom-right corner on the top-left corner", {0, 0, 100, 100}, true},
      {"top-right corner inside", {50, 150, 150, 250}, true},
      {"covers the cell", {50, 50, 350, 250}, true},
      {"plus sign, horizontal bar", {50, 140, 350, 160}, false},
      {"plus sign, vertical bar", {190, 50, 210, 250}, false},
      {"beside it", {301, 100, 400, 200}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const IVSMoveResult r = regions({c.r});
    EXPECT_EQ(IVS_MD_Check(&r), c.hit ? 1 : 0);
  }
  std::lock_guard lock(g_mu);
  // One area report per hit, naming the single cell as 1.
  ASSERT_EQ(g_areas.size(), 4u);
  EXPECT_EQ(g_areas[0].count, 1);
  EXPECT_EQ(g_areas[0].cell[0], 1);
}

// A hit in a disabled single cell is no motion.
TEST_F(MotionCheck, DisabledSingleCellIsNoMotion) {
  info.rect[0].enable = 0;
  const IVSMoveResult r = regions({{0, 0, 640, 360}});
  EXPECT_EQ(IVS_MD_Check(&r), 0);
  std::lock_guard lock(g_mu);
  EXPECT_TRUE(g_areas.empty());
}

// Grid: triggered cells whose enable is 0 are dropped; with none left there
// is no motion and no area report. Cells outside the grid are skipped.
TEST_F(MotionCheck, GridKeepsOnlyEnabledCells) {
  grid(4, 2);
  info.rect[1].enable = 0;
  info.rect[6].enable = 0;
  struct Case {
    std::vector<IVSMoveCell> cells;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {{{0, 0}, {0, 1}, {1, 3}}, {0, 7}},
      {{{0, 1}, {1, 2}}, {}},
      {{{2, 0}, {0, 4}, {-1, 0}, {0, -1}, {1, 1}}, {5}},
      {{}, {}},
  };
  for (const Case &c : cases) {
    IVSMoveResult r = regions({{10, 10, 20, 20}});
    for (const IVSMoveCell &cell : c.cells) r.cells[r.cell_count++] = cell;
    const size_t before = g_areas.size();
    EXPECT_EQ(IVS_MD_Check(&r), c.kept.empty() ? 0 : 1);
    std::lock_guard lock(g_mu);
    if (c.kept.empty()) {
      EXPECT_EQ(g_areas.size(), before);
      continue;
    }
    ASSERT_EQ(g_areas.size(), before + 1);
    const camera_motion_area_info &a = g_areas.back();
    ASSERT_EQ(a.count, static_cast<int>(c.kept.size()));
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(a.cell[i], c.kept[i]);
    EXPECT_GT(a.time, 0u);
  }
}

// A kit list longer than its table is read only to the table's end.
TEST_F(MotionCheck, OverlongCellListIsCut) {
  grid(20, 10);
  IVSMoveResult r = regions({{10, 10, 20, 20}});
  r.cell_count = 100000;
  for (int i = 0; i < IVS_MOVE_MAX_CELLS; ++i) r.cells[i] = {i / 20 % 10, i % 20};
  EXPECT_EQ(IVS_MD_Check(&r), 1);
  std::lock_guard lock(g_mu);
  ASSERT_EQ(g_areas.size(), 1u);
  EXPECT_EQ(g_areas[0].count, 200);
}

// The tracker gets the centre of the largest region, only for types 0 and 2
// and only with tracker_enable 1.
TEST_F(MotionCheck, TrackerOnlyForTypes0And2WhenEnabled) {
  struct Case {
    int type, enable;
    bool called;
  };
  const Case cases[] = {{0, 1, true}, {2, 1, true}, {1, 1, false}, {3, 1, false}, {0, 0, false}, {2, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type * 10 + c.enable);
    ingenic_motion_tracker_register(c.type, nullptr);  // keeps the callback
    info.tracker_enable = c.enable;
    {
      std::lock_guard lock(g_mu);
      g_tracker.clear();
    }
    const IVSMoveResult r = regions({{0, 0, 10, 10}, {100, 50, 201, 151}, {300, 300, 310, 311}});
    IVS_MD_Check(&r);
    std::lock_guard lock(g_mu);
    if (!c.called) {
      EXPECT_TRUE(g_tracker.empty());
      continue;
    }
    ASSERT_EQ(g_tracker.size(), 1u);
    EXPECT_EQ(g_tracker[0].type, c.type);
    EXPECT_EQ(g_tracker[0].x, 150);
    EXPECT_EQ(g_tracker[0].y, 100);
  }
  EXPECT_TRUE(log.contains("s_motion_det_info.type:3, s_motion_det_info.func:0x0")) << log.text();
}

// With show 1 each region is drawn on region 8 of the sub stream's group and
// shown, then hidden once per region; with show 0 nothing is drawn.
TEST_F(MotionCheck, OutlinesRegionsOnTheSubStream) {
  const IVSMoveResult r = regions({{0, 0, 10, 10}, {20, 20, 30, 30}});
  IVS_MD_Check(&r);
  {
    std::lock_guard lock(g_mu);
    EXPECT_TRUE(g_osd.empty());
  }
  info.show = 1;
  IVS_MD_Check(&r);
  std::lock_guard lock(g_mu);
  ASSERT_EQ(g_osd.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(g_osd[i].group, 1);
    EXPECT_EQ(g_osd[i].region, 8);
  }
  EXPECT_TRUE(g_osd[0].draw);
  EXPECT_EQ(static_cast<uint32_t>(g_osd[0].arg), 0xff00ff00u);
  EXPECT_EQ(g_osd[1].arg, 1);
  EXPECT_FALSE(g_osd[4].draw);
  EXPECT_EQ(g_osd[4].arg, 0);
  EXPECT_EQ(g_osd[5].arg, 0);
}

// 20 x 10 fills all 200 cells; 20 x 11, 0 x n and sizes whose product
// overflows are refused with the grid unchanged.
TEST_F(MotionCheck, GridSizesAcceptedAndRefused) {
  ASSERT_EQ(camera_handle_motion_area_set(20, 10, &info), 0);
  EXPECT_EQ(info.rect[199].x, 19 * 640 / 20);
  EXPECT_EQ(info.rect[199].y, 9 * 360 / 10);
  EXPECT_EQ(info.rect[199].w, 32);
  EXPECT_EQ(info.rect[199].h, 36);
  const motion_info before = info;
  const int refused[][2] = {{20, 11}, {0, 5}, {5, 0}, {-1, -1}, {65536, 65536}, {201, 1}};
  for (const auto &g : refused) {
    EXPECT_EQ(camera_handle_motion_area_set(g[0], g[1], &info), -1) << g[0] << "x" << g[1];
    EXPECT_EQ(std::memcmp(&before, &info, sizeof info), 0);
  }
  EXPECT_TRUE(log.contains("Param error. mode.rect_x:20, mode.rect_y:11")) << log.text();
}

// Settings that would make a cell of size 0 or read past the sensitivity
// table, and a grid cell of height 0, are refused at start, without touching
// the kit.
TEST_F(MotionCheck, StartRefusesUnusableSettings) {
  struct Case {
    int width, height, cols, rows, sensitivity;
  };
  const Case cases[] = {{0, 360, 1, 1, 3},   {640, 0, 1, 1, 3},   {10, 360, 20, 10, 3},
                        {640, 360, 0, 1, 3}, {640, 360, 1, 1, 0}, {640, 360, 1, 1, 6}};
  for (const Case &c : cases) {
    info.width = c.width;
    info.height = c.height;
    info.alarmmode = {c.cols, c.rows};
    info.sensitivity = c.sensitivity;
    EXPECT_EQ(ingenic_motion_start(), -1);
  }
  info.width = 640;
  info.height = 360;
  info.sensitivity = 3;
  grid(2, 2);
  info.rect[3].h = 0;
  EXPECT_EQ(ingenic_motion_start(), -1);
  EXPECT_EQ(ingenic_motion_stop(), 0);
  EXPECT_TRUE(log.contains("motion settings refused: cell 3 is 320 x 0")) << log.text();
}

}  // namespace
}  // namespace camd::test
