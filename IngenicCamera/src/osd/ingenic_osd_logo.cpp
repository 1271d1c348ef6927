// The four logo bitmaps (BGRA), one per range of stream widths: a dark
// translucent plate with a white frame and the mark of the camera, three
// rising bars.
#include <vector>

#include "ingenic_osd.h"

namespace {

struct Logo {
  int width, height;
  std::vector<uint8_t> pixels;
};

Logo make_logo(int w, int h) {
  Logo logo{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  const int frame = h >= 40 ? 3 : 1;
  const int bar_w = w / 10, gap = bar_w / 2 > 0 ? bar_w / 2 : 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &logo.pixels[(static_cast<size_t>(y) * w + x) * 4];
      const bool edge = x < frame || y < frame || x >= w - frame || y >= h - frame;
      // Bar b (0..2) starts at frame + gap + b x (bar_w + gap) and rises to
      // a third, two thirds and the whole inner height.
      bool bar = false;
      const int inner = h - 2 * frame - 2 * gap;
      for (int b = 0; b < 3 && !bar; ++b) {
        const int x0 = frame + gap + b * (bar_w + gap);
        const int top = h - frame - gap - inner * (b + 1) / 3;
        bar = x >= x0 && x < x0 + bar_w && y >= top && y < h - frame - gap;
      }
      if (edge || bar) {
        p[0] = p[1] = p[2] = 255;
        p[3] = 255;
      } else {
        p[0] = 96;  // blue
        p[1] = 48;
        p[2] = 16;
        p[3] = 160;
      }
    }
  }
  return logo;
}

const Logo &logodata_256x68_bgra() {
  static const Logo l = make_logo(256, 68);
  return l;
}
const Logo &logodata_230x60_bgra() {
  static const Logo l = make_logo(230, 60);
  return l;
}
const Logo &logodata_190x50_bgra() {
  static const Logo l = make_logo(190, 50);
  return l;
}
const Logo &logodata_66x18_bgra() {
  static const Logo l = make_logo(66, 18);
  return l;
}

}  // namespace

const uint8_t *ingenic_osd_logo_bitmap(int stream_width, int *w, int *h) {
  const Logo &l = stream_width > 2304   ? logodata_256x68_bgra()
                  : stream_width > 1920 ? logodata_230x60_bgra()
                  : stream_width > 1280 ? logodata_190x50_bgra()
                                        : logodata_66x18_bgra();
  if (w != nullptr) *w = l.width;
  if (h != nullptr) *h = l.height;
  return l.pixels.data();
}
