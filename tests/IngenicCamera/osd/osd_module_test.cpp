// The OSD as the camera module runs it and as the bus reaches it: the time
// region of a full-HD main stream, custom lines and text sizes over the bus.
#include <gtest/gtest.h>
#include <imp/imp_osd.h>

#include <cstring>

#include "camera_bus.h"
#include "imp_host.h"
#include "ingenic_osd.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using camd::test::CameraBus;

// Each test starts the module with a config from small(), then talks to it through SDK_Cmd_Impl or
// reads the regions back from the IMP layer.
class OsdModule : public CameraBus {
 protected:
  // Only the main stream's size is chosen here. Channel 1 stays 320x180, so the custom line test
  // can count on that size for its coordinates.
  camera_param small(int main_w, int main_h) {
    return camd::test::small_camera_param(root, camd::test::upright_h264(main_w, main_h, 320, 180, 2));
  }
};

TEST_F(OsdModule, FullHdMainStreamInModeOneGetsTheWideTimeRegionRedrawnTwiceASecond) {
  camera_param p = small(1920, 1080);
  p.osd_info.osd_mode = 1;
  bring_up(p, true);
  const int handle = ingenic_osd_rgn_handle(0, OSD_REGION_TIME);
  IMPOSDRgnAttr a{};
  ASSERT_EQ(IMP_OSD_GetRgnAttr(handle, &a), 0);
  // p1 is the last pixel inside the region, so a size is p1 - p0 + 1. For the chosen font of 72
  // the width is 14 x 72 = 1008 and the height 72 + 1 = 73.
  EXPECT_EQ(a.rect.p1.x - a.rect.p0.x + 1, 1008);
  EXPECT_EQ(a.rect.p1.y - a.rect.p0.y + 1, 73);
  EXPECT_EQ(running().osd_info.time[0].font, 72);
  uint64_t first = 0, now = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(imp_host::osd_region_data(handle, &data, &first));
  // At two redraws a second, four more updates take about two seconds. The 20 s limit leaves room
  // for a slow machine.
  EXPECT_TRUE(camd::test::wait_until(
      [&] { return imp_host::osd_region_data(handle, &data, &now) && now >= first + 4; }, 20s));
  ASSERT_EQ(data.size(), 1008u * 73 * 2);
  int text = 0;
  // A pixel is two bytes, low byte first. Pixels with all 16 bits set are counted, which tells
  // drawn text from a region that was only cleared.
  for (size_t i = 0; i + 1 < data.size(); i += 2) text += (data[i] | data[i + 1] << 8) == 0xFFFF;
  EXPECT_GT(text, 1000);
}

TEST_F(OsdModule, CustomLinesOverTheBus) {
  bring_up(small(320, 180), true);
  camera_osd_customer_param in{};
  in.chn = 1;
  in.customer_txt[0] = {1, 24, {20, 40, 0}, "gate"};
  in.customer_txt[1] = {1, 0, {20, 80, 0}, "font zero"};
  in.customer_txt[2] = {1, 1, {20, 120, 0}, "font one"};
  std::memset(in.customer_txt[3].txt, 'x', sizeof in.customer_txt[3].txt);  // no terminator
  in.customer_txt[3].enable = 1;
  in.customer_txt[3].font = 12;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_SET, &in), 0);
  EXPECT_NE(ingenic_osd_rgn_handle(1, OSD_REGION_TEXT + 0), -1);
  EXPECT_EQ(ingenic_osd_rgn_handle(1, OSD_REGION_TEXT + 1), -1);
  EXPECT_EQ(ingenic_osd_rgn_handle(1, OSD_REGION_TEXT + 2), -1);
  EXPECT_NE(ingenic_osd_rgn_handle(1, OSD_REGION_TEXT + 3), -1);

  camera_osd_customer_param back{};
  back.chn = 1;
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_GET, &back), 0);
  EXPECT_STREQ(back.customer_txt[0].txt, "gate");
  // A line that cannot be shown is still stored as it was sent, font 0 included.
  EXPECT_EQ(back.customer_txt[1].font, 0);
  EXPECT_STREQ(back.customer_txt[1].txt, "font zero");
  // The unterminated text comes back cut by one character, so that its last byte can hold the
  // terminator.
  EXPECT_EQ(std::strlen(back.customer_txt[3].txt), sizeof back.customer_txt[3].txt - 1);

  // Set again: the old regions go, the new ones come, none is left over.
  in.customer_txt[0].enable = 0;
  in.customer_txt[3].enable = 0;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_OSD_CUSTOMER_TXT_SET, &in), 0);
  for (int k = 0; k < OSD_TEXT_LINES; ++k) EXPECT_EQ(ingenic_osd_rgn_handle(1, OSD_REGION_TEXT + k), -1) << k;
}

TEST_F(OsdModule, TextSizeQuery) {
  bring_up(small(320, 180), false);
  camera_osd_txt_pixel q{};
  q.chn = 0;
  q.font = 24;
  std::snprintf(q.txt, sizeof q.txt, "%s", "12:00");
  ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_OSD_TXT_PIXEL_GET, &q), 0);
  EXPECT_EQ(q.stream_width, 320);
  // The width has loose bounds because it depends on the font file: wider than one 24-pixel cell,
  // and at most five of them (120) for the five characters.
  EXPECT_GT(q.txt_width, 24);
  EXPECT_LE(q.txt_width, 5 * 24);
  EXPECT_GE(q.txt_height, 24);
  // The rest of the query is unchanged, so the -1 comes from the font alone.
  q.font = 0;
  EXPECT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_OSD_TXT_PIXEL_GET, &q), -1);
  EXPECT_TRUE(log.contains("font can not be 0"));
}

}  // namespace
