/*
 * Draws one synthetic sensor picture straight into an output frame and makes the clock line shown
 * in it. render_test_picture() first maps output columns and rows to sensor coordinates, then uses
 * those two tables for the luma, then for the chroma at half resolution, and last lets
 * draw_persons() paint over the result. No state is kept between calls: motion and noise derive
 * from the picture number, so the same settings, number and text give the same picture.
 */
#include "test_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "wall_clock.h"

namespace imp_host {
namespace {

// 5 x 7 glyphs, one byte a row, bit 4 = leftmost column.
struct Glyph {
  char c;
  std::array<uint8_t, 7> rows;
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
};

// The space in the clock line has no entry in kFont, so nullptr is a normal result that the caller
// must draw as background.
const Glyph *glyph(char c) {
  for (const Glyph &g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // blank
}

constexpr uint8_t kBandLuma = 40;
constexpr uint8_t kWhite = 235;

uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 16 ? 16 : (v > 235 ? 235 : v)); }
uint8_t clamp_chroma(int v) { return static_cast<uint8_t>(v < 16 ? 16 : (v > 240 ? 240 : v)); }

// Luma after brightness and contrast, for every drawn value.
std::array<uint8_t, 256> luma_curve(const PictureSettings &s) {
  std::array<uint8_t, 256> curve{};
  // Contrast pivots on 128 and brightness is added after it: with contrast 256 and brightness 128,
  // a luma of 81 becomes -94 + 128 = 34.
  for (int y = 0; y < 256; ++y) curve[y] = clamp8((y - 128) * s.contrast / 128 + 128 + (s.brightness - 128));
  return curve;
}

// A quadrant's colour after saturation.
Yuv saturated(const Yuv &c, int saturation) {
  return {c.y, clamp_chroma(128 + (c.u - 128) * saturation / 128), clamp_chroma(128 + (c.v - 128) * saturation / 128)};
}

// Whether sensor pixel (x, y) belongs to the person of box b: the body is the
// box's lower three quarters, the head half its width on top.
bool in_person(const PersonBox &b, int x, int y) {
  if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) return false;
  const int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
  if (y >= b.y0 + h / 4) return true;
  // The box's edges are inclusive: a box 8 wide and 16 high at (0, 0) has its head in columns 2 to
  // 5 of rows 0 to 3.
  return x >= b.x0 + w / 4 && x < b.x0 + w / 4 + (w + 1) / 2;
}

void draw_persons(const PictureSettings &s, const std::vector<int> &xs, const std::vector<int> &ys, Frame &out) {
  const int w = out.width, h = out.height;
  uint8_t *Y = out.luma();
  uint8_t *C = out.chroma();
  for (const PersonBox &b : s.persons) {
    for (int j = 0; j < h; ++j) {
      const int y = ys[j];
      if (y < b.y0 || y > b.y1) continue;
      uint8_t *row = Y + static_cast<size_t>(j) * w;
      uint8_t *crow = (j % 2 == 0) ? C + static_cast<size_t>(j / 2) * w : nullptr;
      for (int i = 0; i < w; ++i) {
        if (!in_person(b, xs[i], y)) continue;
        // The choice depends on the luma already drawn, so the background must be finished first;
        // where two boxes overlap, the later person inverts the earlier one.
        row[i] = row[i] < 128 ? 220 : 30;
        if (crow != nullptr && i % 2 == 0 && !s.grey) {
          crow[i] = kPersonU;
          crow[i + 1] = kPersonV;
        }
      }
    }
  }
}

}  // namespace

std::string picture_text(uint32_t number) {
  struct tm tm {};
  int ms = 0;
  camd::local_now(&tm, &ms);
  char text[64];
  // The modulo holds the number to six digits: picture 1234567 shows as #234567.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d #%06u", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, number % 1000000u);
  return text;
}

void render_test_picture(const PictureSettings &s, uint32_t number, const std::string &text, Frame &out) {
  const int W = s.sensor_width, H = s.sensor_height;
  const int w = out.width, h = out.height;
  const int cw = s.crop_width > 0 ? s.crop_width : W, ch = s.crop_height > 0 ? s.crop_height : H;
  // Sensor coordinates of every output column and row.
  std::vector<int> xs(w), ys(h);
  for (int i = 0; i < w; ++i) {
    // Half a step is added to sample the middle of each source span: from 1920 columns to 640,
    // outputs 0, 1 and 2 read columns 1, 4 and 7.
    int x = s.crop_left + static_cast<int>((static_cast<int64_t>(i) * cw + cw / 2) / w);
    // Mirroring is about the whole sensor, not the crop, so a window at the left edge reads from
    // the right edge.
    xs[i] = s.mirror ? W - 1 - x : x;
  }
  for (int j = 0; j < h; ++j) {
    int y = s.crop_top + static_cast<int>((static_cast<int64_t>(j) * ch + ch / 2) / h);
    ys[j] = s.flip ? H - 1 - y : y;
  }
  const int band_top = H * 7 / 16, band_bottom = H * 9 / 16;
  const int gp = std::max(1, std::min(H / 96, W / (6 * 30)));  // sensor pixels per glyph pixel
  const int text_left = W / 32, text_top = band_top + (band_bottom - band_top - 7 * gp) / 2;
  const int box_w = W / 16, fps = s.sensor_fps > 0 ? s.sensor_fps : 20;
  // With W 1920 and 20 fps the box travels 1800 columns in 80 pictures, so picture 40 puts it at
  // 900; the product needs 64 bits.
  const int box_x = static_cast<int>((static_cast<int64_t>(number) * (W - box_w) / (4 * fps)) % (W - box_w));
  const int shift = static_cast<int>(number * 8);
  const int texture = 10 * s.sharpness / 128;
  const std::array<uint8_t, 256> curve = luma_curve(s);

  uint8_t *Y = out.luma();
  for (int j = 0; j < h; ++j) {
    const int y = ys[j];
    uint8_t *row = Y + static_cast<size_t>(j) * w;
    uint32_t noise = 0x9E3779B9u ^ (static_cast<uint32_t>(j) * 0x85EBCA6Bu) ^ (number * 0xC2B2AE35u);
    if (y >= band_top && y < band_bottom) {
      const int gy = (y - text_top) / gp;
      // Division truncates toward zero, so rows just above the text also give gy 0; the test on y
      // keeps them out, and gy < 7 bounds the glyph row.
      const bool text_row = y >= text_top && gy < 7;
      for (int i = 0; i < w; ++i) {
        const int x = xs[i];
        uint8_t v = (x >= box_x && x < box_x + box_w) ? kWhite : kBandLuma;
        if (text_row && x >= text_left) {
          const int gx = (x - text_left) / gp;
          const size_t ci = static_cast<size_t>(gx / 6);
          // A character cell is six glyph pixels wide, five drawn and one gap: gx 13 is column 1
          // of character 2, read from bit 3.
          if (ci < text.size() && gx % 6 < 5) {
            const Glyph *g = glyph(text[ci]);
            if (g != nullptr && (g->rows[gy] >> (4 - gx % 6) & 1)) v = kWhite;
          }
        }
        row[i] = curve[v];
      }
      continue;
    }
    const int top = y < H / 2 ? 0 : 2;
    for (int i = 0; i < w; ++i) {
      const int x = xs[i];
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const int stripe = (((x + y + shift) >> 5) & 1) ? texture : -texture;
      // The noise term runs from -4 to 3, so red at sharpness 128 varies from 67 to 94 before the
      // curve; clamping keeps the sum a valid index.
      row[i] = curve[clamp8(kQuadrantColour[top + (x < W / 2 ? 0 : 1)].y + stripe + static_cast<int>(noise & 7) - 4)];
    }
  }
  Yuv colour[4];
  for (int q = 0; q < 4; ++q) colour[q] = saturated(kQuadrantColour[q], s.saturation);
  uint8_t *C = out.chroma();
  for (int j = 0; j < h / 2; ++j) {
    // Chroma takes the colour at the even row and column of each 2 x 2 block, without averaging.
    const int y = ys[2 * j];
    uint8_t *row = C + static_cast<size_t>(j) * w;
    const bool band = y >= band_top && y < band_bottom;
    const int top = y < H / 2 ? 0 : 2;
    for (int i = 0; i < w / 2; ++i) {
      uint8_t u = 128, v = 128;
      if (!band && !s.grey) {
        const Yuv &c = colour[top + (xs[2 * i] < W / 2 ? 0 : 1)];
        u = c.u;
        v = c.v;
      }
      row[2 * i] = u;
      row[2 * i + 1] = v;
    }
  }
  draw_persons(s, xs, ys, out);
}

}  // namespace imp_host
