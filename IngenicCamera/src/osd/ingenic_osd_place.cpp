// Where a region lies in its stream's picture: one that starts outside is not
// shown, one that runs past an edge is cut there, and either is said in the
// log with the reason.
#include <algorithm>

#include "ingenic_osd_state.h"
#include "utils_log.h"

osd_place ingenic_osd_place(int chn, int x, int y, int w, int h) {
  osd_place p{};
  p.x = x;
  p.y = y;
  p.want_w = w;
  p.want_h = h;
  const venc_chn_info &stream = ingenic_osd().venc->infos[chn];
  p.pic_w = stream.width;
  p.pic_h = stream.height;
  if (x < 0 || y < 0 || x >= p.pic_w || y >= p.pic_h) {
    p.outside = true;
    return p;
  }
  // In 64 bits: a width near INT_MAX must not wrap past the edge test.
  p.w = static_cast<int>(std::min<int64_t>(w, int64_t{p.pic_w} - x));
  p.h = static_cast<int>(std::min<int64_t>(h, int64_t{p.pic_h} - y));
  p.cut = p.w < w || p.h < h;
  return p;
}

void ingenic_osd_place_log(const char *what, const osd_place &p) {
  if (p.outside) {
    LOG_E("%s at (%d, %d) lies outside the %dx%d picture, can not show", what, p.x, p.y, p.pic_w, p.pic_h);
  } else if (p.cut) {
    LOG_E("%s of %dx%d at (%d, %d) runs past the %dx%d picture: cut at its edge", what, p.want_w, p.want_h, p.x, p.y,
          p.pic_w, p.pic_h);
  }
}
