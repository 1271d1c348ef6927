// The motion-detection kit (see include/imp/imp_ivs_move.h).
#include <imp/imp_ivs_move.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "pixel_groups.h"

namespace {

// Finds motion by comparing a picture's luma with the previous picture's, and reports the moved
// regions and the configured cells they touch. Changed pixels are counted per block, blocks are
// grouped into regions, and small regions are dropped. The kit sits behind a table of function
// pointers; processing rewrites its single result in place, and the result call hands out a
// pointer to it. Order matters because of the stored luma: the first picture, or one after a flush
// or a size change, gives an empty result and just becomes the reference.
constexpr int kBlock = 8;

// Owns the luma buffer behind prev, which DestroyMoveInterface frees with the kit. A prev_w of 0
// means there is no picture to compare with.
struct MoveKit {
  IMPIVSInterface iface;  // first: the interface pointer is the kit's
  IVSMoveParam param;
  IVSMoveResult result;
  std::vector<uint8_t> *prev;  // luma of the last picture
  int prev_w, prev_h;
};
// kit_of's cast needs this: only in a standard-layout struct is the first member sure to share the
// struct's address.
static_assert(std::is_standard_layout_v<MoveKit>);

MoveKit *kit_of(IMPIVSInterface *iface) { return reinterpret_cast<MoveKit *>(iface); }

struct Region {
  int x0, y0, x1, y1;
  std::vector<int> blocks;  // indices of its moved blocks
  // Corners are inclusive, hence the + 1: 0,0 to 15,7 covers 16 * 8 = 128 pixels.
  int64_t area() const { return int64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};

// Moved blocks of cur against prev (both w x h luma).
std::vector<uint8_t> moved_blocks(const uint8_t *cur, const uint8_t *prev, int w, int h, int threshold, int bw,
                                  int bh) {
  std::vector<int> changed(static_cast<size_t>(bw) * bh, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t *a = cur + static_cast<size_t>(y) * w;
    const uint8_t *b = prev + static_cast<size_t>(y) * w;
    int *row = changed.data() + static_cast<size_t>(y / kBlock) * bw;
    for (int x = 0; x < w; ++x)
      if (std::abs(a[x] - b[x]) > threshold) ++row[x / kBlock];
  }
  std::vector<uint8_t> moved(changed.size(), 0);
  for (int by = 0; by < bh; ++by) {
    const int ph = std::min(kBlock, h - by * kBlock);
    for (int bx = 0; bx < bw; ++bx) {
      const int pw = std::min(kBlock, w - bx * kBlock);
      // A block has moved when at least a quarter of its pixels changed: 16 of 64 in a full block,
      // 8 of 32 in one cut to 4 x 8 by the picture's edge.
      moved[static_cast<size_t>(by) * bw + bx] = changed[static_cast<size_t>(by) * bw + bx] * 4 >= pw * ph;
    }
  }
  return moved;
}

// Groups of moved blocks, as regions in pixels, largest first.
std::vector<Region> group_blocks(std::vector<uint8_t> moved, int w, int h, int bw, int bh) {
  std::vector<Region> regions;
  // The last block may reach past the picture, so the end is clipped: at width 20, block 2 ends at
  // min(20, 24) - 1 = 19.
  for (imp_host::CellGroup &g : imp_host::group_cells(std::move(moved), bw, bh))
    regions.push_back({g.x0 * kBlock, g.y0 * kBlock, std::min(w, (g.x1 + 1) * kBlock) - 1,
                       std::min(h, (g.y1 + 1) * kBlock) - 1, std::move(g.cells)});
  std::stable_sort(regions.begin(), regions.end(),
                   [](const Region &a, const Region &b) { return a.area() > b.area(); });
  return regions;
}

void analyse(MoveKit &k, const uint8_t *luma, int w, int h) {
  IVSMoveResult &res = k.result;
  std::memset(&res, 0, sizeof res);
  const bool comparable = k.prev_w == w && k.prev_h == h;
  if (comparable) {
    const IVSMoveParam &p = k.param;
    const int sense = std::clamp(p.sense, 0, 4);
    // Sense 0 needs a luma step above 60, sense 4 one above 40; values outside that range are
    // clamped.
    const int threshold = 60 - 5 * sense;
    const int bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
    std::vector<Region> regions =
        group_blocks(moved_blocks(luma, k.prev->data(), w, h, threshold, bw, bh), w, h, bw, bh);
    // Compared with the region's bounding rectangle, not its count of moved blocks. A 64 x 32
    // minimum gives 2048 / 8 = 256 pixels, or four full blocks; a zero or negative minimum filters
    // nothing.
    const int64_t min_area = int64_t{std::max(0, p.min_w)} * std::max(0, p.min_h) / 8;
    std::erase_if(regions, [min_area](const Region &r) { return r.area() < min_area; });
    for (const Region &r : regions) {
      // Regions come largest first, so the limit cuts off the smaller ones. The cell loop below
      // still goes through them.
      if (res.count == IVS_MOVE_MAX_REGIONS) break;
      res.rect[res.count++] = {r.x0, r.y0, r.x1, r.y1};
    }
    // Cells touched by a counted region's moved blocks, in cell order.
    for (int i = 0; i < p.rect_cnt && res.cell_count < IVS_MOVE_MAX_CELLS; ++i) {
      const IVSMoveRect &c = p.rects[i];
      bool hit = false;
      for (const Region &r : regions) {
        for (int b : r.blocks) {
          const int bx0 = b % bw * kBlock, by0 = b / bw * kBlock;
          // Overlap is tested per moved block rather than per region, so a cell in an unmoved
          // corner of a region's rectangle is not reported.
          if (bx0 <= c.x1 && bx0 + kBlock - 1 >= c.x0 && by0 <= c.y1 && by0 + kBlock - 1 >= c.y0) {
            hit = true;
            break;
          }
        }
        if (hit) break;
      }
      // Row first, then column: with 32 x 32 cells, a top-left corner at x 64, y 32 gives 1, 2.
      // usable() has refused cell sizes of 0.
      if (hit) res.cells[res.cell_count++] = {c.y0 / p.cell_h, c.x0 / p.cell_w};
    }
  }
  // Done even when nothing was compared, or no later picture could ever be. It is a copy, so the
  // frame need not outlive the call.
  k.prev->assign(luma, luma + static_cast<size_t>(w) * h);
  k.prev_w = w;
  k.prev_h = h;
}

int kit_init(IMPIVSInterface *) { return 0; }
void kit_exit(IMPIVSInterface *) {}
int kit_pre(IMPIVSInterface *, IMPFrameInfo *frame) {
  return frame != nullptr && frame->virAddr != 0 && frame->width > 0 && frame->height > 0 ? 0 : -1;
}
int kit_process(IMPIVSInterface *iface, IMPFrameInfo *frame) {
  if (kit_pre(iface, frame) < 0) return -1;
  analyse(*kit_of(iface), reinterpret_cast<const uint8_t *>(frame->virAddr), static_cast<int>(frame->width),
          static_cast<int>(frame->height));
  return 0;
}
int kit_get_result(IMPIVSInterface *iface, void **result) {
  if (result == nullptr) return -1;
  *result = &kit_of(iface)->result;
  return 0;
}
// Frees nothing, as the result is part of the kit; it just checks that the pointer is the one
// handed out.
int kit_release_result(IMPIVSInterface *iface, void *result) { return result == &kit_of(iface)->result ? 0 : -1; }
int kit_get_param(IMPIVSInterface *iface, void *param) {
  if (param == nullptr) return -1;
  std::memcpy(param, &kit_of(iface)->param, sizeof(IVSMoveParam));
  return 0;
}
bool usable(const IVSMoveParam &p) {
  return p.width > 0 && p.height > 0 && p.cell_w > 0 && p.cell_h > 0 && p.rect_cnt >= 0 &&
         (p.rect_cnt == 0 || p.rects != nullptr);
}
int kit_set_param(IMPIVSInterface *iface, void *param) {
  if (param == nullptr) return -1;
  IVSMoveParam p;
  std::memcpy(&p, param, sizeof p);
  // Checked on a local copy, so a refused set leaves the old parameters in force.
  if (!usable(p)) return -1;
  kit_of(iface)->param = p;
  return 0;
}
int kit_flush(IMPIVSInterface *iface) {
  kit_of(iface)->prev_w = 0;
  return 0;
}

}  // namespace

extern "C" IMPIVSInterface *MoveInterfaceInit(void *param) {
  if (param == nullptr) return nullptr;
  IVSMoveParam p;
  std::memcpy(&p, param, sizeof p);
  if (!usable(p)) return nullptr;
  auto *k = new MoveKit{};
  // This copies the rects pointer, not the rectangles, so the caller's array must live as long as
  // pictures are processed with it.
  k->param = p;
  k->prev = new std::vector<uint8_t>;
  k->iface = {&k->param,          static_cast<int>(sizeof(IVSMoveParam)),
              PIX_FMT_NV12,       kit_init,
              kit_exit,           kit_pre,
              kit_process,        kit_get_result,
              kit_release_result, kit_get_param,
              kit_set_param,      kit_flush};
  return &k->iface;
}

// Accepts only pointers from MoveInterfaceInit, since the cast back to the kit cannot be checked.
extern "C" void DestroyMoveInterface(IMPIVSInterface *moveInterface) {
  if (moveInterface == nullptr) return;
  MoveKit *k = kit_of(moveInterface);
  delete k->prev;
  delete k;
}
