// The region descriptions of a channel: what each of its 14 regions is, where
// it sits and how it is blended.
#include <cstring>

#include "ingenic_osd_state.h"
#include "utils_log.h"

namespace {

// Colour and line widths of the rectangles (main, sub stream).
constexpr uint32_t kRectColour = 0xFF00FF00;
constexpr uint32_t kRectLine[OSD_CHANNELS] = {9, 3};
// Size of a custom line's region until its text is drawn.
constexpr int kTextPlaceholder = 11;

IMPRect rect_at(int x, int y, int w, int h) { return {{x, y}, {x + w - 1, y + h - 1}}; }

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

  const osd_item &time = osd.time[chn];
  rgn[OSD_REGION_TIME].type = OSD_REG_PIC;
  rgn[OSD_REGION_TIME].rect = rect_at(time.point_x, time.point_y, time.width, time.height);
  rgn[OSD_REGION_TIME].fmt = OSD_TEXT_FORMAT;
  grp[OSD_REGION_TIME] = blended(time.enable, time);

  if (osd.logo_type != 0) {
    LOG_E("unkown logo_type:%d !", osd.logo_type);
    return 0;
  }

  const osd_item &logo = osd.logo[chn];
  IMPOSDRgnAttr &l = rgn[OSD_REGION_LOGO];
  l.type = OSD_REG_PIC;
  l.rect = rect_at(logo.point_x, logo.point_y, logo.width, logo.height);
  l.fmt = OSD_LOGO_FORMAT;
  int w = 0, h = 0;
  const uint8_t *bitmap = ingenic_osd_logo_bitmap(s.venc->infos[chn].width, &w, &h);
  if (w == logo.width && h == logo.height) {
    l.data.picData.pData = const_cast<uint8_t *>(bitmap);
  } else {
    // The region would be read past the bitmap's end.
    LOG_E("logo region %dx%d of channel %d does not match its %dx%d bitmap: no logo", logo.width, logo.height, chn,
          w, h);
  }
  grp[OSD_REGION_LOGO] = blended(logo.enable, logo);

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
