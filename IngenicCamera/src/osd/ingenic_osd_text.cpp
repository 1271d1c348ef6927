// Custom text lines (regions 2..7) and the size query of a text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ingenic_osd_state.h"
#include "sdl_bitmap.h"
#include "utils_log.h"

namespace {

// Renders line k of channel chn into its own region, sized from the text.
void draw_line(int chn, int k, const customer_txt &line) {
  if (line.font == 0) {
    LOG_E("customer_txt[%d] font is 0, can not show", k);
    return;
  }
  // From here on half a font size is at least 1, so ingenic_osd_customer_width can not return -1
  // for this line.
  if (line.font < 2) {
    LOG_E("customer_txt[%d] font %d is below 2, can not show", k, line.font);
    return;
  }
  if (line.txt[0] == 0) {
    LOG_E("customer_txt[%d] text is empty, nothing to show", k);
    return;
  }
  sdl_text rendered(line.font, line.txt);
  if (!rendered.ok()) {
    LOG_E("customer_txt[%d] cannot be rendered at font %d from %s", k, line.font, ingenic_osd_font().c_str());
    return;
  }
  const sdl_bitmap &text = rendered.bitmap();
  const int x = line.point.x, y = line.point.y;
  // The place is worked out for the padded region width, not the bare text width, so a line can
  // count as cut although only its padding runs past the edge.
  const osd_place place = ingenic_osd_place(chn, x, y, ingenic_osd_customer_width(line.font, text.width), text.height);
  char what[32];
  std::snprintf(what, sizeof what, "customer_txt[%d]", k);
  ingenic_osd_place_log(what, place);
  if (place.outside) return;
  const int w = place.w, h = place.h;
  // Starts zeroed, which is the background value of a rendered text, so columns to the right of
  // the text stay background.
  std::vector<uint16_t> bitmap(static_cast<size_t>(w) * h);
  // A region 128 wide with a text of 100 copies 100 pixels a row and leaves 28 clear; cut to 80 by
  // the picture's edge, it copies 80.
  const int cw = std::min(w, text.width);
  for (int row = 0; row < h; ++row) {
    // Source rows advance by the surface's stride and target rows by w; the two usually differ.
    // Row h - 1 exists in the source because h is at most the text height.
    std::memcpy(&bitmap[static_cast<size_t>(row) * w], text.pixels + static_cast<size_t>(row) * text.stride,
                static_cast<size_t>(cw) * sizeof(uint16_t));
  }
  const int region = OSD_REGION_TEXT + k;
  IMPOSDRgnAttr rgn;
  IMPOSDGrpRgnAttr grp;
  ingenic_osd_text_desc(chn, x, y, w, h, &rgn, &grp);
  // The region is created at the final size without a picture; the bitmap follows with the show
  // call.
  if (ingenic_osd_rgn_init(chn, region, &rgn, &grp) != 1) return;
  if (ingenic_osd_Show(chn, region, 1, bitmap.data()) != 1) {
    LOG_E("ingenic_osd_Show(nChn:%d nRgnIndex:%d)  fail ", chn, region);
  }
}

}  // namespace

// The result is always wider than the text. At font 32 a cell is 16: a text of 100 has 6 whole
// cells and gets 8, one of 120 has 7 and also gets 8, so both regions are 128 wide.
int ingenic_osd_customer_width(int font, int rendered_width) {
  const int half = font / 2;
  if (half < 1) return -1;
  const int d = rendered_width / half;
  return half * (d % 2 != 0 ? d + 1 : d + 2);
}

int ingenic_osd_customer_txt_set(int chn, const customer_txt lines[6]) {
  if (!ingenic_osd_valid_chn(chn) || lines == nullptr) {
    LOG_E("no OSD channel %d for custom text", chn);
    return -1;
  }
  // lines may be the stored lines themselves.
  customer_txt incoming[OSD_TEXT_LINES];
  std::memcpy(incoming, lines, sizeof incoming);
  customer_txt *stored = ingenic_osd().osd->customer[chn].customer_txt;
  for (int k = 0; k < OSD_TEXT_LINES; ++k) {
    const int region = OSD_REGION_TEXT + k;
    // The old region goes first because its size was fixed by the old text, and
    // ingenic_osd_rgn_init refuses an occupied slot. A disabled line thus ends up with no region
    // at all.
    if (ingenic_osd_rgn_handle(chn, region) != -1) ingenic_osd_rgn_uninit(chn, region);
    stored[k] = incoming[k];
    // The text is terminated in the stored copy before drawing, as the renderer reads it up to its
    // zero.
    stored[k].txt[sizeof stored[k].txt - 1] = 0;
    if (stored[k].enable != 0) draw_line(chn, k, stored[k]);
  }
  return 0;
}

// Gives the bare text size, without the padding ingenic_osd_customer_width adds; w and h are
// written only on success.
int ingenic_osd_txt_piexl_info_get(int chn, int font, const char *text, int *w, int *h) {
  if (font == 0) {
    LOG_E("font can not be 0");
    return -1;
  }
  if (text == nullptr || text[0] == 0) {
    LOG_E("no text to measure on channel %d", chn);
    return -1;
  }
  sdl_text rendered(font, text);
  if (!rendered.ok()) {
    LOG_E("text cannot be rendered at font %d from %s", font, ingenic_osd_font().c_str());
    return -1;
  }
  if (w != nullptr) *w = rendered.bitmap().width;
  if (h != nullptr) *h = rendered.bitmap().height;
  return 0;
}
