#pragma once
// Blending OSD regions into an NV12 picture.
#include <imp/imp_osd.h>

#include <memory>
#include <vector>

#include "frame.h"

namespace imp_host {

struct OsdItem {
  IMPOSDRgnAttr attr{};
  std::shared_ptr<const std::vector<uint8_t>> data;
  IMPOSDGrpRgnAttr group{};
};

// True when the item would change a picture.
bool osd_item_visible(const OsdItem &item);

// Draws the items into the picture, lowest layer first.
void osd_blend(Frame &frame, std::vector<OsdItem> items);

}  // namespace imp_host
