/*
 * Collects touching marked cells into groups by flood fill, scanning row by row for a cell that is
 * still marked and spreading from it. The marks are a private copy that doubles as the record of
 * what remains to be visited; it must hold at least w * h entries.
 */
#include "pixel_groups.h"

#include <algorithm>

namespace imp_host {

std::vector<CellGroup> group_cells(std::vector<uint8_t> marks, int w, int h) {
  std::vector<CellGroup> groups;
  std::vector<int> stack;
  for (int start = 0; start < w * h; ++start) {
    if (!marks[start]) continue;
    // The box starts inside out, so the first cell sets all four sides.
    CellGroup g{w, h, -1, -1, {}};
    marks[start] = 0;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      g.cells.push_back(i);
      const int x = i % w, y = i / w;
      g.x0 = std::min(g.x0, x);
      g.y0 = std::min(g.y0, y);
      g.x1 = std::max(g.x1, x);
      g.y1 = std::max(g.y1, y);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const int n = ny * w + nx;
          if (marks[n]) {
            // Cleared when pushed, not when popped; otherwise a cell with several marked
            // neighbours would be stacked and listed more than once.
            marks[n] = 0;
            stack.push_back(n);
          }
        }
      }
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

}  // namespace imp_host
