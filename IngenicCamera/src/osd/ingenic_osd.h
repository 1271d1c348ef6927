#pragma once
// The on-screen display: time text, logo, custom text lines and rectangles on
// both stream channels. Each stream channel n has OSD group n with 14 regions:
// 0 the time text, 1 the logo, 2..7 custom lines 0..5, 8..13 rectangles.
#include <imp/imp_osd.h>

#include <cstdint>
#include <vector>

#include "camera_param.h"

inline constexpr int OSD_REGION_TIME = 0;
inline constexpr int OSD_REGION_LOGO = 1;
inline constexpr int OSD_REGION_TEXT = 2;  // custom line k is region 2 + k
inline constexpr int OSD_REGION_RECT = 8;  // rectangle k is region 8 + k
inline constexpr int OSD_TEXT_LINES = 6;
inline constexpr int OSD_RECTS = 6;
inline constexpr int OSD_REGIONS = 14;
// Text pixels of the bitmaps: 16 bits, 1555 layout.
inline constexpr IMPPixelFormat OSD_TEXT_FORMAT = PIX_FMT_RGB555LE;
inline constexpr IMPPixelFormat OSD_LOGO_FORMAT = PIX_FMT_BGRA;

// The records stay the caller's and must outlive the layer. 0.
int ingenic_osd_init(osd_info *osd, venc_info *venc);
// 1.
int ingenic_osd_uninit();
// Every channel: regions, time task, logo, custom lines. 0.
int ingenic_osd_start();
// Every channel: time task stopped, regions destroyed. 0.
int ingenic_osd_stop();

// One stream channel's regions: 1 / 0 (some region could not be made or
// removed; each failure is logged).
int ingenic_osd_channle_init(int chn);
int ingenic_osd_channle_uninit(int chn);
// The channel's time task ("osd_main" for 0, "osd_sub" for 1): 1 / 0.
int ingenic_osd_time_start(int chn);
int ingenic_osd_time_stop(int chn);
// One redraw of a time task without showing it: the local time (format of
// osd_mode) rendered at item.font into a zeroed item.width x item.height
// bitmap, cut to it; the rendered size goes to text_w, text_h. 0, 1 when the
// text was cut, -1 when it cannot be rendered (the bitmap stays clear), -2
// for a region without pixels.
int ingenic_osd_time_bitmap(const osd_item &item, int mode, std::vector<uint16_t> *bitmap, int *text_w, int *text_h);
// Shows or hides the channel's logo as osd_info says. 0.
int ingenic_osd_logo_set(int chn);
// Stores the channel's six custom text lines into osd_info and draws them
// (lines may be osd_info's own). 0, or -1 for a channel out of range.
int ingenic_osd_customer_txt_set(int chn, const customer_txt lines[6]);
// Rendered size of text at the font size: 0, or -1 (font 0, text not
// renderable).
int ingenic_osd_txt_piexl_info_get(int chn, int font, const char *text, int *w, int *h);

// Region calls on group (stream channel) and region index.
// Shows / hides the region, and with a bitmap also replaces its picture. 1 / 0.
int ingenic_osd_Show(int group, int region, int show, void *bitmap);
// Makes the region a rectangle from (x0, y0) to (x1, y1) in colour (0xAARRGGBB).
// 1 / -1.
int ingenic_osd_DrawRECT(int group, int region, int x0, int y0, int x1, int y1, int colour);
// Creates the region from its description and registers it in the group. 1 / 0.
int ingenic_osd_rgn_init(int group, int region, const IMPOSDRgnAttr *attr, const IMPOSDGrpRgnAttr *grp);
// Unregisters and destroys it. 1 / 0.
int ingenic_osd_rgn_uninit(int group, int region);
// The region's handle, or -1 when it does not exist.
int ingenic_osd_rgn_handle(int group, int region);

// Builds the 14 region descriptions of channel chn from osd_info and
// venc_info (see ingenic_osd_param.cpp). 0, or -1 for a channel out of range.
int ingenic_osd_param_set(int chn);
// The descriptions last built for chn (NULL for a channel out of range).
const IMPOSDRgnAttr *ingenic_osd_rgn_desc(int chn, int region);
const IMPOSDGrpRgnAttr *ingenic_osd_grp_desc(int chn, int region);

// Width of a custom line's region for a text rendered rendered_width pixels
// wide at font: whole half-font cells with room for one more, an even count.
// -1 for a font below 2 (no half-font cell).
int ingenic_osd_customer_width(int font, int rendered_width);

// The logo bitmap for a stream of the given width (BGRA, 4 bytes a pixel);
// its size goes to w and h.
const uint8_t *ingenic_osd_logo_bitmap(int stream_width, int *w, int *h);
