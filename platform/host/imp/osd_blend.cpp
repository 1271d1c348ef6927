/*
 * Draws OSD items straight into an NV12 frame, converting RGB to YUV pixel by pixel. osd_blend
 * sorts the items by layer, skips those that osd_item_visible rejects, and sends rectangles to
 * draw_rect and the rest to draw_picture. Both end in put, which does the clipping and mixing, so
 * later items are mixed over the result of earlier ones.
 */
#include "osd_blend.h"

#include <algorithm>

namespace imp_host {
namespace {

struct Pixel {
  uint8_t r, g, b;
  int alpha;  // 0..255
};

// Pixels outside the frame or with no opacity are dropped here, which lets draw_picture pass
// coordinates of a region that hangs over the edge.
void put(Frame &f, int x, int y, const Pixel &p) {
  if (p.alpha <= 0 || x < 0 || y < 0 || x >= f.width || y >= f.height) return;
  const int a = std::min(p.alpha, 255);
  // Integer RGB to limited-range luma: black gives 16, and white gives 16 + 56100 / 256 = 235.
  const int Y = 16 + (66 * p.r + 129 * p.g + 25 * p.b) / 256;
  uint8_t &luma = f.luma()[static_cast<size_t>(y) * f.width + x];
  // Weighted mean by alpha: Y = 235 at alpha 128 over luma 16 gives (30080 + 2032) / 255 = 125.
  luma = static_cast<uint8_t>((Y * a + luma * (255 - a)) / 255);
  // NV12 has one U,V pair for each 2 x 2 block, so only the block's top left pixel sets the
  // colour. Doing it for all four would mix the colour in repeatedly.
  if ((x & 1) == 0 && (y & 1) == 0) {
    const int U = 128 + (-38 * p.r - 74 * p.g + 112 * p.b) / 256;
    const int V = 128 + (112 * p.r - 94 * p.g - 18 * p.b) / 256;
    // A chroma row is as wide as a luma row, and x is even here, so x is directly the offset of U,
    // with V following it.
    uint8_t *c = f.chroma() + static_cast<size_t>(y / 2) * f.width + x;
    c[0] = static_cast<uint8_t>((U * a + c[0] * (255 - a)) / 255);
    c[1] = static_cast<uint8_t>((V * a + c[1] * (255 - a)) / 255);
  }
}

int region_width(const IMPOSDRgnAttr &a) { return a.rect.p1.x - a.rect.p0.x + 1; }
int region_height(const IMPOSDRgnAttr &a) { return a.rect.p1.y - a.rect.p0.y + 1; }

void draw_picture(Frame &f, const OsdItem &it) {
  const int w = region_width(it.attr), h = region_height(it.attr);
  const int bpp = it.attr.fmt == PIX_FMT_BGRA ? 4 : 2;
  // The pixel loops read w * h * bpp bytes unchecked, so a buffer too short for the rectangle is
  // refused as a whole.
  if (w <= 0 || h <= 0 || it.data->size() < static_cast<size_t>(w) * h * bpp) return;
  const uint8_t *d = it.data->data();
  const bool global = it.group.gAlphaEn != 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Pixel p{};
      const uint8_t *s = d + (static_cast<size_t>(y) * w + x) * bpp;
      if (bpp == 4) {
        // Bytes lie in B, G, R, A order. Group alpha scales the pixel's own: 200 with fgAlhpa 128
        // gives 100.
        p = {s[2], s[1], s[0], global ? s[3] * it.group.fgAlhpa / 255 : s[3]};
      } else {
        const uint16_t v = static_cast<uint16_t>(s[0] | s[1] << 8);
        // The top bit of a 16-bit pixel selects between foreground and background alpha, or
        // between opaque and invisible when group alpha is off.
        const bool on = v & 0x8000;
        p = {static_cast<uint8_t>((v >> 10 & 31) << 3), static_cast<uint8_t>((v >> 5 & 31) << 3),
             static_cast<uint8_t>((v & 31) << 3), global ? (on ? it.group.fgAlhpa : it.group.bgAlhpa) : (on ? 255 : 0)};
      }
      put(f, it.attr.rect.p0.x + x, it.attr.rect.p0.y + y, p);
    }
  }
}

void draw_rect(Frame &f, const OsdItem &it) {
  const uint32_t c = it.attr.data.lineRectData.color;
  const int lw = std::max<int>(1, static_cast<int>(it.attr.data.lineRectData.linewidth));
  const Pixel p{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                static_cast<int>(c >> 24)};
  // Only the loop range is clipped. The border test below measures from the true corners, so an
  // edge outside the frame is not redrawn along the frame's border.
  const int x0 = std::max(0, it.attr.rect.p0.x), y0 = std::max(0, it.attr.rect.p0.y);
  const int x1 = std::min(f.width - 1, it.attr.rect.p1.x), y1 = std::min(f.height - 1, it.attr.rect.p1.y);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (x - it.attr.rect.p0.x < lw || it.attr.rect.p1.x - x < lw || y - it.attr.rect.p0.y < lw ||
          it.attr.rect.p1.y - y < lw)
        put(f, x, y, p);
}

}  // namespace

bool osd_item_visible(const OsdItem &item) {
  if (!item.group.show) return false;
  if (item.attr.type == OSD_REG_RECT) return true;
  return item.attr.type == OSD_REG_PIC && item.data != nullptr &&
         (item.attr.fmt == PIX_FMT_BGRA || item.attr.fmt == PIX_FMT_RGB555LE);
}

void osd_blend(Frame &frame, std::vector<OsdItem> items) {
  // The stable sort keeps items of equal layer in the order they were passed, so the later one
  // ends on top.
  std::stable_sort(items.begin(), items.end(),
                   [](const OsdItem &a, const OsdItem &b) { return a.group.layer < b.group.layer; });
  for (const OsdItem &it : items) {
    if (!osd_item_visible(it)) continue;
    if (it.attr.type == OSD_REG_RECT)
      draw_rect(frame, it);
    else
      draw_picture(frame, it);
  }
}

}  // namespace imp_host
