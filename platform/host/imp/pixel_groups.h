#pragma once
// 8-connected groups of marked cells in a w x h grid (pixels, chroma samples
// or blocks): what the detection kits make their regions and boxes from.
#include <cstdint>
#include <vector>

namespace imp_host {

struct CellGroup {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // bounding box in cells, both corners inside
  std::vector<int> cells;                // indices (y * w + x) of its cells
};

// The groups of the cells whose mark is not 0, in the order of their first
// cell (row by row).
std::vector<CellGroup> group_cells(std::vector<uint8_t> marks, int w, int h);

}  // namespace imp_host
