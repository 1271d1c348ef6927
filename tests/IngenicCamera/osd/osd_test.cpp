// The OSD layer on the video pipeline: what a viewer sees in decoded pictures
// of both streams (time text following the clock, custom lines, rectangles),
// the regions it makes, and how it meets bad settings.
#include <gtest/gtest.h>
#include <imp/imp_osd.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <utility>
#include <thread>

#include "imp_host.h"
#include "osd_picture.h"
#include "wait_until.h"
#include "wall_clock.h"

namespace {

using namespace std::chrono_literals;
using camd::test::LogCapture;
using camd::test::OsdPipeline;
using camd::test::RgbPicture;

// With the eight hours added, these read 2024-03-05 15:08:09 and 2031-11-28 00:44:55. They differ
// in most digits, so a picture of one scores clearly lower against the other.
constexpr time_t kTimeA = 1709622489;  // 2024-03-05 07:08:09 UTC
constexpr time_t kTimeB = 1953571495;  // 2031-11-27 16:44:55 UTC
// POSIX writes the offset with the sign reversed: "CST-8" is eight hours east of UTC, so the
// offset is added to get local time.
constexpr int kEast8 = 8 * 3600;       // "CST-8"
// Seconds a picture may come after the clock was set, on a loaded machine.
constexpr int kSpan = 90;
// Where the hour stands in "2024-03-05 15:08:09".
constexpr std::pair<int, int> kHour{11, 2};

// Fields not given start as zero, and a text longer than the field is cut with its terminator
// kept.
customer_txt line(int enable, int font, int x, int y, const char *text) {
  customer_txt t{};
  t.enable = enable;
  t.font = font;
  t.point.x = x;
  t.point.y = y;
  std::snprintf(t.txt, sizeof t.txt, "%s", text);
  return t;
}

// A failed read marks the test as failed but does not stop it. The caller then gets zeroed
// attributes, and the message names the channel and region.
IMPOSDRgnAttr region_attr(int chn, int region) {
  IMPOSDRgnAttr a{};
  EXPECT_EQ(IMP_OSD_GetRgnAttr(ingenic_osd_rgn_handle(chn, region), &a), 0) << chn << "/" << region;
  return a;
}

// Reads how often the region's data was set. Only the count is wanted, so no buffer is passed for
// the pixels.
uint64_t updates_of(int chn, int region) {
  uint64_t n = 0;
  imp_host::osd_region_data(ingenic_osd_rgn_handle(chn, region), nullptr, &n);
  return n;
}

class OsdPictures : public OsdPipeline {
 protected:
  LogCapture log{root};
};

// Contrast alone depends on the picture behind the text, so each picture is scored against both
// times: the right one has to pass 60 and beat the other by 25.
TEST_F(OsdPictures, TimeTextShowsTheLocalTimeOfTheClockInBothStreams) {
  // The zone and the clock are set before the OSD starts, so that no text from another time is
  // drawn first.
  root.write("/etc/TZ", "CST-8\n");
  ASSERT_EQ(camd::wall_set_ms(int64_t{kTimeA} * 1000), 0);
  start_osd(true);
  for (int chn = 0; chn < 2; ++chn) {
    const RgbPicture pic = picture(chn);
    ASSERT_FALSE(pic.empty()) << chn;
    // The score is the best of 91 candidate texts, from kTimeA to 90 seconds later, since the
    // exact second in the decoded picture is not known.
    const double a = time_contrast(pic, chn, kTimeA, kSpan, kEast8);
    const double b = time_contrast(pic, chn, kTimeB, kSpan, kEast8);
    EXPECT_GT(a, 60) << chn;
    EXPECT_GT(a, b + 25) << chn;
    // The hour of the root's time zone, not UTC's.
    const double hour_local = time_contrast(pic, chn, kTimeA, kSpan, kEast8, kHour);
    // Only the two hour digits are compared, 15 in local time against 07 in UTC. The full text
    // would hide the difference, because the date, minutes and seconds are the same in both.
    // Ninety seconds after 07:08:09 the hour has not changed yet.
    const double hour_utc = time_contrast(pic, chn, kTimeA, kSpan, 0, kHour);
    EXPECT_GT(hour_local, hour_utc + 25) << chn;
  }
  ASSERT_EQ(camd::wall_set_ms(int64_t{kTimeB} * 1000), 0);
  // The text is redrawn twice a second, so 1.5 s covers about three redraws. picture() then drops
  // the frames already queued and starts from a new key frame.
  std::this_thread::sleep_for(1500ms);
  for (int chn = 0; chn < 2; ++chn) {
    const RgbPicture pic = picture(chn);
    ASSERT_FALSE(pic.empty()) << chn;
    const double a = time_contrast(pic, chn, kTimeA, kSpan, kEast8);
    const double b = time_contrast(pic, chn, kTimeB, kSpan, kEast8);
    EXPECT_GT(b, 60) << chn;
    // The same comparison with the roles swapped shows that the text followed the clock, and did
    // not merely match at the start.
    EXPECT_GT(b, a + 25) << chn;
  }
}

TEST_F(OsdPictures, CustomLineShowsWhiteWhereItsGeometrySaysUntilHidden) {
  start_osd(true);
  // The set call takes all the lines of a channel at once. The zeroed ones are disabled.
  customer_txt lines[6] = {};
  lines[0] = line(1, 24, 40, 240, "CAM 7");
  ASSERT_EQ(ingenic_osd_customer_txt_set(0, lines), 0);

  int w = 0, h = 0;
  // This gives the size of the bare rendered text. The region has the same height, but its width
  // is rounded up to whole character cells with room to spare.
  ASSERT_EQ(ingenic_osd_txt_piexl_info_get(0, 24, "CAM 7", &w, &h), 0);
  const IMPOSDRgnAttr a = region_attr(0, OSD_REGION_TEXT);
  EXPECT_EQ(a.rect.p0.x, 40);
  EXPECT_EQ(a.rect.p0.y, 240);
  EXPECT_EQ(a.rect.p1.x - a.rect.p0.x + 1, ingenic_osd_customer_width(24, w));
  EXPECT_EQ(a.rect.p1.y - a.rect.p0.y + 1, h);

  RgbPicture pic = picture(0);
  ASSERT_FALSE(pic.empty());
  // The 200 columns are only an upper limit. contrast() stops at the edge of the rendered text if
  // that comes first.
  EXPECT_GT(contrast(pic, 40, 240, 200, h, 24, "CAM 7"), 60);
  // White: bright in every colour (the quadrant under it is blue).
  long sum[3] = {}, n = 0;
  {
    // The text is rendered again to learn which pixels belong to the letters. The outline and the
    // clear pixels are left out of the average.
    sdl_text t(24, "CAM 7");
    for (int y = 0; y < t.bitmap().height; ++y)
      for (int x = 0; x < t.bitmap().width; ++x)
        if (t.bitmap().pixels[y * t.bitmap().stride + x] == SDL_BITMAP_TEXT) {
          // The bitmap's top left corner sits at the line's point (40, 240), so bitmap coordinates
          // are shifted by that much to reach the picture.
          for (int c = 0; c < 3; ++c) sum[c] += pic.at(40 + x, 240 + y)[c];
          ++n;
        }
  }
  ASSERT_GT(n, 0);
  // Each colour is checked by itself. Blue text, for example, would pass in one colour and fail in
  // the other two.
  for (int c = 0; c < 3; ++c) EXPECT_GT(sum[c] / n, 160) << c;
  // Not on the other stream.
  EXPECT_EQ(ingenic_osd_rgn_handle(1, OSD_REGION_TEXT), -1);

  lines[0].enable = 0;
  // Setting the lines again with this one disabled removes its region, and the handle goes back to
  // -1.
  ASSERT_EQ(ingenic_osd_customer_txt_set(0, lines), 0);
  EXPECT_EQ(ingenic_osd_rgn_handle(0, OSD_REGION_TEXT), -1);
  pic = picture(0);
  ASSERT_FALSE(pic.empty());
  // With the text gone, letter and outline positions both show plain background, so their mean
  // brightness is nearly equal.
  EXPECT_LT(contrast(pic, 40, 240, 200, h, 24, "CAM 7"), 20);
}

TEST_F(OsdPictures, RectangleIsDrawnWhereSet) {
  start_osd(true);
  // The rectangle lies well inside the 640x360 main stream, with room on its left for a sample
  // outside it.
  const int x0 = 40, y0 = 230, x1 = 200, y1 = 330;
  // The limits are wide because encoding and decoding shift the colours: pure green does not come
  // back as exactly 0, 255, 0.
  auto green = [](const uint8_t *p) { return p[1] > 140 && p[0] < 110 && p[2] < 110; };
  RgbPicture pic = picture(0);
  ASSERT_FALSE(pic.empty());
  // The point is not green beforehand, so green found there later has to come from the rectangle.
  EXPECT_FALSE(green(pic.at(x0 + 4, 280)));

  // The colour holds alpha, red, green and blue from the top byte down, here opaque green. The
  // value does not fit a positive int, hence the cast.
  ASSERT_EQ(ingenic_osd_DrawRECT(0, OSD_REGION_RECT, x0, y0, x1, y1, static_cast<int>(0xFF00FF00)), 1);
  // Drawing only sets the shape and colour. Rectangle regions are made hidden at start, so this
  // call is needed before one can be seen.
  ASSERT_EQ(ingenic_osd_Show(0, OSD_REGION_RECT, 1, nullptr), 1);
  pic = picture(0);
  ASSERT_FALSE(pic.empty());
  // Its four sides (9 pixels wide on the main stream), nothing inside.
  EXPECT_TRUE(green(pic.at(x0 + 4, 280)));
  // Samples sit 4 pixels in from an edge, the middle of a 9-pixel side. For the left side that is
  // x = 44 within 40 to 48, which keeps clear of colours smeared at the border.
  EXPECT_TRUE(green(pic.at(x1 - 4, 280)));
  EXPECT_TRUE(green(pic.at(120, y0 + 4)));
  EXPECT_TRUE(green(pic.at(120, y1 - 4)));
  EXPECT_FALSE(green(pic.at(120, 280)));
  // x = 28 is further out than the 9-pixel line is wide, so a side drawn outside the given corners
  // would not reach it either.
  EXPECT_FALSE(green(pic.at(x0 - 12, 280)));
}

class OsdRegions : public OsdPipeline {
 protected:
  LogCapture log{root};
};

// No stream is encoded here: the region's attributes and data are read straight from the IMP host
// library.
TEST_F(OsdRegions, TimeRegionIsRedrawnTwiceASecondAtItsSize) {
  start_osd(false);
  for (int chn = 0; chn < 2; ++chn) {
    const osd_item &it = param->osd_info.time[chn];
    const IMPOSDRgnAttr a = region_attr(chn, OSD_REGION_TIME);
    EXPECT_EQ(a.fmt, PIX_FMT_RGB555LE);
    EXPECT_EQ(a.rect.p0.x, it.point_x);
    EXPECT_EQ(a.rect.p1.x - a.rect.p0.x + 1, it.width);
    EXPECT_EQ(a.rect.p1.y - a.rect.p0.y + 1, it.height);
  }
  const uint64_t first = updates_of(0, OSD_REGION_TIME);
  // The count keeps rising while the OSD runs, so it is compared with an earlier reading and not
  // with a fixed number.
  EXPECT_TRUE(camd::test::wait_until([&] { return updates_of(0, OSD_REGION_TIME) >= first + 4; }, 20s));
  std::vector<uint8_t> data;
  ASSERT_TRUE(imp_host::osd_region_data(ingenic_osd_rgn_handle(0, OSD_REGION_TIME), &data, nullptr));
  // RGB555 takes two bytes a pixel, so the full region is 240 x 25 x 2 = 12000 bytes.
  EXPECT_EQ(data.size(), 240u * 25 * 2);

  // Off: hidden, and no longer redrawn.
  param->osd_info.time[0].enable = 0;
  // The flag was changed in the settings that were handed to ingenic_osd_init, and no OSD call
  // follows. The running redraw has to notice it, which is why the result is polled.
  IMPOSDGrpRgnAttr g{};
  EXPECT_TRUE(camd::test::wait_until(
      [&] {
        return IMP_OSD_GetGrpRgnAttr(ingenic_osd_rgn_handle(0, OSD_REGION_TIME), 0, &g) == 0 && g.show == 0;
      },
      20s));
}

TEST_F(OsdRegions, LogoAndRectanglesAreMadeWithTheChannelsSettings) {
  // Set before the start, because the logo's visibility is checked as it stands right after it.
  // Channel 1 keeps its own setting, and its logo exists but stays hidden.
  param->osd_info.logo[0].enable = 1;
  start_osd(false);
  IMPOSDGrpRgnAttr g{};
  for (int chn = 0; chn < 2; ++chn) {
    const IMPOSDRgnAttr logo = region_attr(chn, OSD_REGION_LOGO);
    EXPECT_EQ(logo.fmt, PIX_FMT_BGRA);
    std::vector<uint8_t> data;
    ASSERT_TRUE(imp_host::osd_region_data(ingenic_osd_rgn_handle(chn, OSD_REGION_LOGO), &data, nullptr));
    EXPECT_EQ(data.size(), 66u * 18 * 4);  // the bitmap of streams up to 1280 wide
    ASSERT_EQ(IMP_OSD_GetGrpRgnAttr(ingenic_osd_rgn_handle(chn, OSD_REGION_LOGO), chn, &g), 0);
    EXPECT_EQ(g.show, chn == 0 ? 1 : 0);
    // All rectangles are made at start, hidden and with a default green, so that later calls only
    // have to set their shape and show them.
    for (int k = 0; k < OSD_RECTS; ++k) {
      const IMPOSDRgnAttr r = region_attr(chn, OSD_REGION_RECT + k);
      EXPECT_EQ(r.type, OSD_REG_RECT);
      EXPECT_EQ(r.data.lineRectData.color, 0xFF00FF00u);
      // The line width goes with the channel: 9 pixels on the 640-wide stream, 3 on the 320-wide
      // one.
      EXPECT_EQ(r.data.lineRectData.linewidth, chn == 0 ? 9u : 3u);
      ASSERT_EQ(IMP_OSD_GetGrpRgnAttr(ingenic_osd_rgn_handle(chn, OSD_REGION_RECT + k), chn, &g), 0);
      EXPECT_EQ(g.show, 0);
      // Rectangles are placed one layer above their channel's time text.
      EXPECT_EQ(g.layer, param->osd_info.time[chn].layer + 1);
    }
  }
  // The stop removes every region.
  ingenic_osd_stop();
  for (int r = 0; r < OSD_REGIONS; ++r) EXPECT_EQ(ingenic_osd_rgn_handle(0, r), -1) << r;
  // TearDown stops the OSD once more because osd_started is still set. Starting again here gives
  // that stop a running OSD, and shows that a start after a stop is possible.
  ingenic_osd_start();
}

// A set with font 0 succeeds and keeps the line in the settings. Only its region is missing, and
// the log gives the reason.
TEST_F(OsdRegions, FontZeroLineIsStoredButNotShown) {
  start_osd(false);
  customer_txt lines[6] = {};
  lines[2] = line(1, 0, 10, 10, "kept");
  ASSERT_EQ(ingenic_osd_customer_txt_set(1, lines), 0);
  EXPECT_EQ(param->osd_info.customer[1].customer_txt[2].enable, 1);
  EXPECT_STREQ(param->osd_info.customer[1].customer_txt[2].txt, "kept");
  EXPECT_EQ(ingenic_osd_rgn_handle(1, OSD_REGION_TEXT + 2), -1);
  EXPECT_TRUE(log.contains("customer_txt[2] font is 0, can not show")) << log.text();
}

// One line that cannot be shown as given, the part of the log message expected for it, and whether
// a region is still made.
struct BadLine {
  const char *name;
  customer_txt line;
  const char *logged;
  bool shown;
};

// Found by GoogleTest through the argument's type. Without it, failure messages would print the
// struct as raw bytes.
void PrintTo(const BadLine &c, std::ostream *os) { *os << c.name; }

class OsdBadLines : public OsdRegions, public ::testing::WithParamInterface<BadLine> {};

TEST_P(OsdBadLines, AreRefusedOrCutWithAClearError) {
  start_osd(false);
  customer_txt lines[6] = {};
  lines[0] = GetParam().line;
  // The call returns 0 even for a bad line: trouble with one line is told through the log and must
  // not stop the others.
  ASSERT_EQ(ingenic_osd_customer_txt_set(0, lines), 0);
  EXPECT_TRUE(log.contains(GetParam().logged)) << log.text();
  const int handle = ingenic_osd_rgn_handle(0, OSD_REGION_TEXT);
  // A refused line has no region at all, while one that is too long keeps a smaller region.
  EXPECT_EQ(handle != -1, GetParam().shown);
  if (handle != -1) {
    // Cut at the picture's edge.
    const IMPOSDRgnAttr a = region_attr(0, OSD_REGION_TEXT);
    // Corners are inclusive, so the last column of a 640x360 picture is 639 and its last row 359.
    EXPECT_LE(a.rect.p1.x, 639);
    EXPECT_LE(a.rect.p1.y, 359);
  }
}

// Fonts below 2 are refused because half of them gives no character cell. The last case runs over
// both edges: a font of 48 starting at row 330 has only 30 rows left.
INSTANTIATE_TEST_SUITE_P(
    Cases, OsdBadLines,
    ::testing::Values(BadLine{"FontOne", line(1, 1, 10, 10, "x"), "customer_txt[0] font 1 is below 2", false},
                      BadLine{"NegativeFont", line(1, -3, 10, 10, "x"), "customer_txt[0] font -3 is below 2", false},
                      BadLine{"EmptyText", line(1, 24, 10, 10, ""), "customer_txt[0] text is empty", false},
                      BadLine{"OutsideThePicture", line(1, 24, 700, 10, "x"), "lies outside the 640x360 picture",
                              false},
                      BadLine{"LongerThanThePicture",
                              line(1, 48, 100, 330, "a text far longer than the stream is wide, and then some"),
                              "runs past the 640x360 picture: cut at its edge", true}),
    [](const auto &info) { return std::string(info.param.name); });

// The time and the logo are placed as the custom lines are: one whose
// corner lies outside the picture is not shown, one running past its edge is
// cut there, and the log says which.
struct PlacedItem {
  const char *name;
  // Either the time or the logo region. The test uses it to pick the settings to change and the
  // number of bytes in a pixel.
  int region;
  // The corner may hold any int. INT32_MAX is among the cases because adding a width to it does
  // not fit in 32 bits.
  int x, y;
  const char *logged;
  // The size left inside the picture, which is smaller than the configured one when the item is
  // cut.
  int shown_w, shown_h;  // 0 x 0: not shown
};

void PrintTo(const PlacedItem &c, std::ostream *os) { *os << c.name; }

class OsdPlacedItems : public OsdRegions, public ::testing::WithParamInterface<PlacedItem> {};

TEST_P(OsdPlacedItems, AreHiddenOrCutWithTheReasonLogged) {
  const PlacedItem &c = GetParam();
  osd_item &item = c.region == OSD_REGION_TIME ? param->osd_info.time[0] : param->osd_info.logo[0];
  // The item is enabled explicitly, so that a hidden region can only be the result of its
  // position.
  item.enable = 1;
  item.point_x = c.x;
  item.point_y = c.y;
  // A custom line kept at the end of the range (not shown) is described too.
  param->osd_info.customer[0].customer_txt[5].point = {INT32_MAX, INT32_MAX, 0};
  start_osd(false);
  // Polled, so the message may also come from a redraw that runs after the start has returned.
  ASSERT_TRUE(camd::test::wait_until([&] { return log.contains(c.logged); }, 20s)) << log.text();
  const int handle = ingenic_osd_rgn_handle(0, c.region);
  IMPOSDGrpRgnAttr g{};
  if (c.shown_w == 0) {
    // Not shown can mean two things, and both are accepted: no region was made, or there is one
    // that is hidden.
    if (handle != -1) {
      ASSERT_EQ(IMP_OSD_GetGrpRgnAttr(handle, 0, &g), 0);
      EXPECT_EQ(g.show, 0);
    }
    return;
  }
  ASSERT_NE(handle, -1);
  const IMPOSDRgnAttr a = region_attr(0, c.region);
  EXPECT_EQ(a.rect.p0.x, c.x);
  // The corner stays where it was set and only the size shrinks. The time at (500, 350) keeps 640
  // - 500 = 140 of 240 columns and 360 - 350 = 10 of 25 rows.
  EXPECT_EQ(a.rect.p1.x - a.rect.p0.x + 1, c.shown_w);
  EXPECT_EQ(a.rect.p1.y - a.rect.p0.y + 1, c.shown_h);
  // Its picture is the part inside: the time redrawn at the cut size.
  const size_t bytes = c.region == OSD_REGION_TIME ? 2 : 4;
  // Size and visibility are polled together, since the region may be shown only after its first
  // drawing. The cut time takes 140 x 10 x 2 = 2800 bytes, the cut logo 40 x 10 x 4 = 1600.
  EXPECT_TRUE(camd::test::wait_until(
      [&] {
        std::vector<uint8_t> data;
        return imp_host::osd_region_data(handle, &data, nullptr) &&
               data.size() == static_cast<size_t>(c.shown_w) * c.shown_h * bytes &&
               IMP_OSD_GetGrpRgnAttr(handle, 0, &g) == 0 && g.show == 1;
      },
      20s));
}

// Channel 0 is 640 x 360; its time region 240 x 25, its logo 66 x 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, OsdPlacedItems,
    ::testing::Values(
        PlacedItem{"TimeOutside", OSD_REGION_TIME, 5000, -40,
                   "time of channel 0 at (5000, -40) lies outside the 640x360 picture, can not show", 0, 0},
        PlacedItem{"TimeAtTheEndOfTheRange", OSD_REGION_TIME, INT32_MAX, INT32_MAX,
                   "time of channel 0 at (2147483647, 2147483647) lies outside the 640x360 picture", 0, 0},
        PlacedItem{"TimePastTheEdge", OSD_REGION_TIME, 500, 350,
                   "time of channel 0 of 240x25 at (500, 350) runs past the 640x360 picture: cut at its edge", 140, 10},
        PlacedItem{"LogoOutside", OSD_REGION_LOGO, 640, 10,
                   "logo of channel 0 at (640, 10) lies outside the 640x360 picture, can not show", 0, 0},
        PlacedItem{"LogoPastTheEdge", OSD_REGION_LOGO, 600, 350,
                   "logo of channel 0 of 66x18 at (600, 350) runs past the 640x360 picture: cut at its edge", 40, 10}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OsdRegions, OutOfRangeRegionsAreRefused) {
  start_osd(false);
  // Both descriptors are copied from a region that works, so a refusal below is due to the indexes
  // and not to the attributes.
  const IMPOSDRgnAttr attr = *ingenic_osd_rgn_desc(0, OSD_REGION_TIME);
  const IMPOSDGrpRgnAttr grp = *ingenic_osd_grp_desc(0, OSD_REGION_TIME);
  struct Call {
    int group, region;
  };
  // The region is out of range in two cases, the group in two more, each once too high and once
  // negative. The last case has both wrong.
  for (const Call c : {Call{0, 14}, Call{0, -1}, Call{2, 0}, Call{-1, 3}, Call{7, 99}}) {
    // The failure values differ: Show, init and uninit give 0, with 1 for success, while DrawRECT
    // and the handle lookup give -1.
    EXPECT_EQ(ingenic_osd_Show(c.group, c.region, 1, nullptr), 0);
    EXPECT_EQ(ingenic_osd_DrawRECT(c.group, c.region, 0, 0, 10, 10, 0), -1);
    EXPECT_EQ(ingenic_osd_rgn_init(c.group, c.region, &attr, &grp), 0);
    EXPECT_EQ(ingenic_osd_rgn_uninit(c.group, c.region), 0);
    EXPECT_EQ(ingenic_osd_rgn_handle(c.group, c.region), -1);
    EXPECT_TRUE(log.contains("no region " + std::to_string(c.region) + " in OSD group " +
                             std::to_string(c.group)));
  }
  // A region made twice would stay in the picture for good.
  EXPECT_EQ(ingenic_osd_rgn_init(0, OSD_REGION_TIME, &attr, &grp), 0);
  // Channel 3 does not exist, and the refusal comes back without any lines being needed.
  EXPECT_EQ(ingenic_osd_customer_txt_set(3, nullptr), -1);
}

TEST_F(OsdRegions, MissingFontFileIsReportedAndNothingBreaks) {
  // Removed from the test's own root before the start, so that no text can be rendered from the
  // beginning.
  ASSERT_EQ(unlink(root.host("/mnt/upgrade/font_ttf/simsun.ttf").c_str()), 0);
  start_osd(false);
  customer_txt lines[6] = {};
  lines[0] = line(1, 24, 10, 100, "no font");
  // The set still returns 0, as for other lines that cannot be shown. The size query below has no
  // result to give and returns -1.
  ASSERT_EQ(ingenic_osd_customer_txt_set(0, lines), 0);
  int w = 0, h = 0;
  EXPECT_EQ(ingenic_osd_txt_piexl_info_get(0, 24, "abc", &w, &h), -1);
  EXPECT_TRUE(camd::test::wait_until([&] { return log.contains("time text of channel 1 cannot be rendered"); }, 20s));
  EXPECT_TRUE(log.contains("font_library /mnt/upgrade/font_ttf/simsun.ttf missing")) << log.text();
  EXPECT_TRUE(log.contains("customer_txt[0] cannot be rendered at font 24")) << log.text();
  // Said once, not twice a second.
  std::this_thread::sleep_for(1500ms);
  // About three more redraws fail during the sleep. One message each time would bring the count
  // above 1.
  EXPECT_EQ(log.count("time text of channel 0 cannot be rendered"), 1);
}

// An unknown logo type costs a channel its logo and its rectangles, but the time region was made
// and keeps working.
TEST_F(OsdRegions, UnknownLogoTypeLeavesOnlyTheTimeRegion) {
  param->osd_info.logo_type = 1;
  param->osd_info.customer[0].customer_txt[1] = line(1, 24, 10, 100, "x");
  start_osd(false);
  // The log texts are matched letter by letter, spelling and spaces included.
  EXPECT_TRUE(log.contains("unkown logo_type:1 !"));
  EXPECT_TRUE(log.contains("IMP_OSD_CreateRgn error !"));
  EXPECT_TRUE(log.contains("ingenic_osd_rgn_init failed! "));
  for (int chn = 0; chn < 2; ++chn) {
    EXPECT_NE(ingenic_osd_rgn_handle(chn, OSD_REGION_TIME), -1);
    EXPECT_EQ(ingenic_osd_rgn_handle(chn, OSD_REGION_LOGO), -1);
    // The rectangles are missing too, although nothing in their own settings was changed.
    EXPECT_EQ(ingenic_osd_rgn_handle(chn, OSD_REGION_RECT), -1);
  }
  const uint64_t first = updates_of(0, OSD_REGION_TIME);
  // One more update is enough to show that the redraw still runs after the failed setup.
  EXPECT_TRUE(camd::test::wait_until([&] { return updates_of(0, OSD_REGION_TIME) > first; }, 20s));
}

}  // namespace
