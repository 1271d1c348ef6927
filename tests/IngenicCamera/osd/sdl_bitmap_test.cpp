// Text bitmaps: the outline rule on small fixtures, real renders from the
// root's TrueType font, the refusals, and the width of a custom line's region.
#include "sdl_bitmap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ingenic_osd.h"
#include "temp_root.h"

namespace {

using camd::test::RootTest;

// A path inside the test's root. root.host() turns it into the real path when the file itself has
// to be touched.
constexpr const char *kFont = "/mnt/upgrade/font_ttf/simsun.ttf";

// Pictures as rows of characters: '#' text, 'o' outline, '.' clear.
std::vector<uint16_t> pixels(const std::vector<std::string> &rows) {
  // Rows are joined without padding, so the stride of these pictures equals their width.
  std::vector<uint16_t> px;
  for (const auto &r : rows)
    for (char c : r) px.push_back(c == '#' ? SDL_BITMAP_TEXT : c == 'o' ? SDL_BITMAP_OUTLINE : SDL_BITMAP_CLEAR);
  return px;
}

// The reverse of pixels(), so that a failed comparison prints readable pictures. The pixel count
// has to be a multiple of w, and a value that is neither text nor outline shows as clear.
std::vector<std::string> rows_of(const std::vector<uint16_t> &px, int w) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < px.size(); i += w) {
    std::string r;
    for (int x = 0; x < w; ++x)
      r += px[i + x] == SDL_BITMAP_TEXT ? '#' : px[i + x] == SDL_BITMAP_OUTLINE ? 'o' : '.';
    rows.push_back(r);
  }
  return rows;
}

struct OutlineCase {
  const char *name;
  // Both pictures are of the same size, because the outline is drawn in place and adds no border.
  std::vector<std::string> in, out;
};

class Outline : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(Outline, MarksClearNeighboursOfTextOnce) {
  const OutlineCase &c = GetParam();
  // The width is taken from the first row, so all rows of a case need the same length.
  const int w = static_cast<int>(c.in[0].size()), h = static_cast<int>(c.in.size());
  auto px = pixels(c.in);
  // The last argument is the stride, equal to the width here as the rows have no padding.
  sdl_bitmap_outline(px.data(), w, h, w);
  EXPECT_EQ(rows_of(px, w), c.out);
}

// Only the four direct neighbours of a text pixel are marked, not the diagonal ones. The corner
// case also checks that nothing is written above or to the left of the picture.
INSTANTIATE_TEST_SUITE_P(
    Pictures, Outline,
    ::testing::Values(
        OutlineCase{"SinglePixelGetsACross", {".....", ".....", "..#..", ".....", "....."},
                    {".....", "..o..", ".o#o.", "..o..", "....."}},
        OutlineCase{"CornerPixelKeepsInside", {"#..", "...", "..."}, {"#o.", "o..", "..."}},
        // Outline pixels do not count as text: no second ring.
        OutlineCase{"NoSecondRing", {"......", "..##..", "......"}, {"..oo..", ".o##o.", "..oo.."}},
        OutlineCase{"HoleInsideText", {"###", "#.#", "###"}, {"###", "#o#", "###"}}),
    [](const auto &info) { return std::string(info.param.name); });

class SdlBitmap : public RootTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on to render
  // without a font path.
  void SetUp() override { ASSERT_EQ(sdl_bitmap_init(kFont), 0); }
};

TEST_F(SdlBitmap, RendersWhiteTextWithADarkOutlineOnClear) {
  sdl_bitmap bm{};
  ASSERT_EQ(sdl_bitmap_create(24, "08:15", &bm), 0);
  ASSERT_GT(bm.width, 20);
  ASSERT_GT(bm.height, 15);
  int text = 0, outline = 0;
  for (int y = 0; y < bm.height; ++y) {
    for (int x = 0; x < bm.width; ++x) {
      const uint16_t p = bm.pixels[y * bm.stride + x];
      ASSERT_TRUE(p == SDL_BITMAP_TEXT || p == SDL_BITMAP_OUTLINE || p == SDL_BITMAP_CLEAR) << x << "," << y;
      // Positions outside the bitmap count as no text, so pixels at the border can be checked like
      // the others.
      auto text_at = [&](int xx, int yy) {
        return xx >= 0 && yy >= 0 && xx < bm.width && yy < bm.height &&
               bm.pixels[yy * bm.stride + xx] == SDL_BITMAP_TEXT;
      };
      const bool next_to_text = text_at(x - 1, y) || text_at(x + 1, y) || text_at(x, y - 1) || text_at(x, y + 1);
      // The rule is checked both ways: a clear pixel has no text beside it and an outline pixel
      // has some. A gap in the outline fails the first check, a second ring the second.
      if (p == SDL_BITMAP_CLEAR) {
        EXPECT_FALSE(next_to_text) << x << "," << y;
      } else if (p == SDL_BITMAP_OUTLINE) {
        EXPECT_TRUE(next_to_text) << x << "," << y;
      }
      text += p == SDL_BITMAP_TEXT;
      outline += p == SDL_BITMAP_OUTLINE;
    }
  }
  // Low limits that only rule out an empty or nearly empty render, since exact counts depend on
  // the font file.
  EXPECT_GT(text, 40);
  EXPECT_GT(outline, 40);
  EXPECT_EQ(sdl_bitmap_destory(&bm), 0);
}

TEST_F(SdlBitmap, TimeTextFitsTheRegionsSizedForIt) {
  // The regions give each character half the font size (mode 0: 19
  // characters in 10 x font).
  for (int font : {12, 24, 72}) {
    sdl_text t(font, "2031-11-22 18:44:55");
    ASSERT_TRUE(t.ok());
    // At half the font size each, 19 characters of font 24 take 19 x 12 = 228 pixels, which fits
    // the 240 of the region. For 72 it is 684 of 720.
    EXPECT_LE(t.bitmap().width, 10 * font) << font;
  }
}

struct Refusal {
  const char *name;
  int font;
  const char *text;
  // Removes the font file after sdl_bitmap_init has succeeded, so that the failure comes from the
  // render itself.
  bool remove_font;
};

class SdlBitmapRefusal : public SdlBitmap, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SdlBitmapRefusal, FailsAndReleasesTheRenderLock) {
  const Refusal &c = GetParam();
  if (c.remove_font) {
    ASSERT_EQ(unlink(root.host(kFont).c_str()), 0);
  }
  {
    // Starts zeroed, so the null check shows that a failed create leaves no pixels behind.
    // Destroying the bitmap after the failure has to work as well.
    sdl_bitmap bm{};
    EXPECT_EQ(sdl_bitmap_create(c.font, c.text, &bm), -1);
    EXPECT_EQ(bm.pixels, nullptr);
    sdl_bitmap_destory(&bm);
  }
  // The lock is free again: this would hang otherwise.
  sdl_text again(c.font, c.text);
  // The input is the same, so the second try has to fail too. What counts is that it returns.
  EXPECT_FALSE(again.ok());
}

INSTANTIATE_TEST_SUITE_P(Cases, SdlBitmapRefusal,
                         ::testing::Values(Refusal{"FontZero", 0, "abc", false},
                                           Refusal{"FontNegative", -5, "abc", false},
                                           Refusal{"FontHuge", 100000, "abc", false},
                                           Refusal{"EmptyText", 24, "", false},
                                           Refusal{"NullText", 24, nullptr, false},
                                           Refusal{"MissingFontFile", 24, "abc", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SdlBitmapInit, NeedsAPath) {
  // A missing path is refused at once, whether it is null or an empty string.
  EXPECT_EQ(sdl_bitmap_init(nullptr), -1);
  EXPECT_EQ(sdl_bitmap_init(""), -1);
}

struct WidthCase {
  int font, rendered, width;
};

// A cell is font / 2 wide, rounded down, and d is the number of whole cells in the rendered width.
// An even d gets two more cells and an odd one gets one more, so the count is even and larger than
// d. For font 24 and 110 pixels: 110 / 12 = 9, made 10, and 10 x 12 = 120.
TEST(CustomerWidth, WholeEvenCountOfHalfFontCellsWithRoomToSpare) {
  const WidthCase cases[] = {
      {24, 100, 120},  // d = 8, even: 10 cells
      {24, 110, 120},  // d = 9, odd: 10 cells
      {24, 96, 120},   // exactly 8 cells still gets room
      {25, 0, 24},     // nothing rendered: two cells
      {2, 5, 6},       // the smallest font with a cell
      {1, 50, -1},     // no half-font cell: refused instead of dividing by zero
      {0, 50, -1},
      {-4, 50, -1},
  };
  for (const auto &c : cases) {
    // Font and rendered width are printed on failure, because the cases have no names.
    EXPECT_EQ(ingenic_osd_customer_width(c.font, c.rendered), c.width) << c.font << "/" << c.rendered;
  }
}

}  // namespace
