// The region descriptions of a channel: what each of its 14 regions is, where
// it sits and how it is blended.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "ingenic_osd_state.h"
#include "utils_log.h"

namespace {

// Colour and line widths of the rectangles (main, sub stream).
constexpr uint32_t kRectColour = 0xFF00FF00;
constexpr uint32_t kRectLine[OSD_CHANNELS] = {9, 3};
// Size of a custom line's region until its text is drawn.
constexpr int kTextPlaceholder = 11;
constexpr size_t kLogoBytes = 4;  // BGRA

// The far corner in 64 bits, kept within int: a point set anywhere in the
// int range must not overflow it (such a region lies outside the picture).
int far_side(int at, int size) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{at} + size - 1, INT_MIN, INT_MAX));
}

IMPRect rect_at(int x, int y, int w, int h) { return {{x, y}, {far_side(x, w), far_side(y, h)}}; }

IMPOSDGrpRgnAttr blended(int show, const osd_item &item) {
  IMPOSDGrpRgnAttr g{};
  g.show = show;
  g.gAlphaEn = 1;
  g.fgAlhpa = item.alpha_fg;
  g.bgAlhpa = item.alpha_bg;
  g.layer = item.layer;
  return g;
}

}  // namespace

void ingenic_osd_text_desc(int chn, int x, int y, int w, int h, IMPOSDRgnAttr *rgn, IMPOSDGrpRgnAttr *grp) {
  *rgn = IMPOSDRgnAttr{};
  rgn->type = OSD_REG_PIC;
  rgn->rect = rect_at(x, y, w, h);
  rgn->fmt = OSD_TEXT_FORMAT;
  *grp = blended(1, ingenic_osd().osd->time[chn]);
}

int ingenic_osd_param_set(int chn) {
  if (!ingenic_osd_valid_chn(chn)) {
    LOG_E("no OSD channel %d", chn);
    return -1;
  }
  ingenic_osd_state &s = ingenic_osd();
  const osd_info &osd = *s.osd;
  IMPOSDRgnAttr *rgn = s.rgn[chn];
  IMPOSDGrpRgnAttr *grp = s.grp[chn];
  std::memset(rgn, 0, sizeof s.rgn[chn]);
  std::memset(grp, 0, sizeof s.grp[chn]);

  // The time and the logo as the custom lines: one placed outside the
  // picture is not shown, one running past its edge is cut there (the time
  // task and the logo's show say so in the log).
  const osd_item &time = osd.time[chn];
  const osd_place tp = ingenic_osd_place(chn, time.point_x, time.point_y, time.width, time.height);
  s.time_place[chn] = tp;
  rgn[OSD_REGION_TIME].type = OSD_REG_PIC;
  rgn[OSD_REGION_TIME].rect = tp.outside ? rect_at(time.point_x, time.point_y, time.width, time.height)
                                         : rect_at(tp.x, tp.y, tp.w, tp.h);
  rgn[OSD_REGION_TIME].fmt = OSD_TEXT_FORMAT;
  grp[OSD_REGION_TIME] = blended(tp.outside ? 0 : time.enable, time);

  if (osd.logo_type != 0) {
    LOG_E("unkown logo_type:%d !", osd.logo_type);
    return 0;
  }

  const osd_item &logo = osd.logo[chn];
  const osd_place lp = ingenic_osd_place(chn, logo.point_x, logo.point_y, logo.width, logo.height);
  s.logo_place[chn] = lp;
  s.logo_cut[chn].clear();
  IMPOSDRgnAttr &l = rgn[OSD_REGION_LOGO];
  l.type = OSD_REG_PIC;
  l.rect = lp.outside ? rect_at(logo.point_x, logo.point_y, logo.width, logo.height) : rect_at(lp.x, lp.y, lp.w, lp.h);
  l.fmt = OSD_LOGO_FORMAT;
  int w = 0, h = 0;
  const uint8_t *bitmap = ingenic_osd_logo_bitmap(s.venc->infos[chn].width, &w, &h);
  if (w != logo.width || h != logo.height) {
    // The region would be read past the bitmap's end.
    LOG_E("logo region %dx%d of channel %d does not match its %dx%d bitmap: no logo", logo.width, logo.height, chn,
          w, h);
  } else if (lp.cut) {
    // The part of the bitmap inside the picture, rows at the cut width.
    s.logo_cut[chn].resize(static_cast<size_t>(lp.w) * lp.h * kLogoBytes);
    for (int row = 0; row < lp.h; ++row) {
      std::memcpy(&s.logo_cut[chn][static_cast<size_t>(row) * lp.w * kLogoBytes],
                  bitmap + static_cast<size_t>(row) * w * kLogoBytes, static_cast<size_t>(lp.w) * kLogoBytes);
    }
    l.data.picData.pData = s.logo_cut[chn].data();
  } else if (!lp.outside) {
    l.data.picData.pData = const_cast<uint8_t *>(bitmap);
  }
  grp[OSD_REGION_LOGO] = blended(lp.outside ? 0 : logo.enable, logo);

  for (int k = 0; k < OSD_TEXT_LINES; ++k) {
    const osd_txt_point &p = osd.customer[chn].customer_txt[k].point;
    ingenic_osd_text_desc(chn, p.x, p.y, kTextPlaceholder, kTextPlaceholder, &rgn[OSD_REGION_TEXT + k],
                          &grp[OSD_REGION_TEXT + k]);
    grp[OSD_REGION_TEXT + k].show = 0;
  }

  for (int k = 0; k < OSD_RECTS; ++k) {
    IMPOSDRgnAttr &r = rgn[OSD_REGION_RECT + k];
    r.type = OSD_REG_RECT;
    r.data.lineRectData.color = kRectColour;
    r.data.lineRectData.linewidth = kRectLine[chn];
    IMPOSDGrpRgnAttr &g = grp[OSD_REGION_RECT + k];
    g.show = 0;
    g.scalex = 1.0f;
    g.scaley = 1.0f;
    g.layer = time.layer + 1;
  }
  return 0;
}

const IMPOSDRgnAttr *ingenic_osd_rgn_desc(int chn, int region) {
  if (chn < 0 || chn >= OSD_CHANNELS || region < 0 || region >= OSD_REGIONS) return nullptr;
  return &ingenic_osd().rgn[chn][region];
}

const IMPOSDGrpRgnAttr *ingenic_osd_grp_desc(int chn, int region) {
  if (chn < 0 || chn >= OSD_CHANNELS || region < 0 || region >= OSD_REGIONS) return nullptr;
  return &ingenic_osd().grp[chn][region];
}
