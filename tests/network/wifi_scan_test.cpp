// The scan list through the bus, from scenes of the modelled air: which
// cells are kept, how many, and in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wifi_air_fixture.h"
#include "wifi_utils.h"

namespace {

using camd::test::WifiAirTest;

// Turns a list of access points into a scene, asks for the scan list over the bus and compares the
// names that come back, in order. The scene has one tab-separated line for each access point; scan
// returns only the names and leaves the full records in the caller's list. The module is
// initialised but not started, so the scan has to work without a running station.
struct Ap {
  std::string ssid;
  int quality;
  std::string security = "wpa2";
};

std::string scene_of(const std::vector<Ap> &aps) {
  std::string s;
  for (const Ap &a : aps) s += "ap\t" + a.ssid + "\t" + a.security + "\tpassphrase\t" + std::to_string(a.quality) + "\n";
  return s;
}

class WifiScanTest : public WifiAirTest {
 protected:
  std::vector<std::string> scan(const std::vector<Ap> &aps, network_wifi_list *list) {
    lan.write_scene(scene_of(aps));
    *list = network_wifi_list{};
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
    EXPECT_EQ(cmd(SDK_CMD_NETWORK_WIFI_LIST_GET, list), 0) << log.text();
    std::vector<std::string> ssids;
    for (int i = 0; i < list->ssid_num; ++i) ssids.emplace_back(list->items[i].ssid);
    return ssids;
  }
};

TEST_F(WifiScanTest, OrderingAndTheCellsThatAreSkipped) {
  // The configured ssid is "b", which is why that cell is the connected one further down.
  init_wifi("b", "");
  std::vector<Ap> many;
  std::vector<std::string> first30;
  // Quality falls from 100 for net0 to 66 for net34, so the 30 best end with net29 at 71.
  for (int i = 0; i < 35; ++i) many.push_back({"net" + std::to_string(i), 100 - i});
  for (int i = 0; i < 30; ++i) first30.push_back("net" + std::to_string(i));
  const struct {
    const char *what;
    std::vector<Ap> aps;
    std::vector<std::string> want;
  } cases[] = {
      {"two: scan order", {{"a", 10}, {"b", 90}}, {"a", "b"}},
      {"three: by quality, ties in scan order", {{"a", 10}, {"b", 90}, {"c", 90}}, {"b", "c", "a"}},
      {"35: the 30 best", many, first30},
      {"blank, empty and over-100 cells skipped, 0 kept; the two kept stay in scan order",
       {{" ", 90}, {"", 80}, {"loud", 120}, {"quiet", 0}, {"mid", 50}},
       {"quiet", "mid"}},
      {"nothing on the air", {}, {}},
  };
  // With two cells, a (10) stays ahead of b (90); with three, the order is by quality. It is the
  // kept cells that count: five are scanned in the fourth case, but the two left are not sorted.
  for (const auto &c : cases) {
    network_wifi_list list{};
    EXPECT_EQ(scan(c.aps, &list), c.want) << c.what;
    EXPECT_FALSE(root.exists(WIFI_SCAN_FILE)) << "the filtered scan is deleted";
  }
  EXPECT_TRUE(log.contains("list_wifi_info_get erro: -7"));
  EXPECT_TRUE(log.contains("list_wifi_info_get erro: -6"));
  EXPECT_TRUE(log.contains("list_wifi_info_get erro: -12"));

  network_wifi_list list{};
  // Qualities 30, 60 and 20 sort to b, a, c, so the third cell of the scene is also the last item.
  scan({{"a", 30, "open"}, {"b", 60, "wpa/wpa2"}, {"c", 20, "wep"}}, &list);
  ASSERT_EQ(list.ssid_num, 3);
  EXPECT_STREQ(list.items[0].ssid, "b");
  EXPECT_STREQ(list.items[0].security, "WPA/WPA2");
  EXPECT_EQ(list.items[0].connected, 1);
  EXPECT_EQ(list.items[0].quality, 60);
  EXPECT_STREQ(list.items[1].security, "NONE");
  EXPECT_EQ(list.items[1].encrypt, 0);
  EXPECT_STREQ(list.items[2].security, "WEP");
  EXPECT_STREQ(list.items[2].mac, "02:00:00:00:00:03");
}

}  // namespace
