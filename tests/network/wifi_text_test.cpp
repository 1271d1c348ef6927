// The Wi-Fi configuration texts and the scan cell parser, on small fixtures:
// the templates the programs read, the values refused before they reach a
// file, and every check of a scan cell.
#include <gtest/gtest.h>

#include <string>

#include "network_test_support.h"
#include "wifi_utils.h"

namespace {

TEST(WifiText, SupplicantTemplatesKeepSsidOnLineFiveAndTheKeyOnLineSix) {
  EXPECT_EQ(wifi_wpa_conf_text("home", "pass word"),
            "ctrl_interface=/var/run/wpa_supplicant\nupdate_config=1\n\nnetwork={\n        ssid=\"home\"\n"
            "        psk=\"pass word\"\n        scan_ssid=1\n}\n");
  EXPECT_EQ(wifi_wpa_conf_text("cafe", ""),
            "ctrl_interface=/var/run/wpa_supplicant\nupdate_config=1\n\nnetwork={\n        ssid=\"cafe\"\n"
            "        key_mgmt=NONE\n        auth_alg=OPEN\n        scan_ssid=1\n}\n");
}

TEST(WifiText, AccessPointTemplates) {
  // The two access point texts differ in more than the passphrase. With one, the channel is 1 and
  // the last line has no newline after it; with an empty one, the channel is 6 and the text ends
  // in a newline.
  EXPECT_EQ(wifi_hostapd_conf_text("wlan0", "cam", "12345678"),
            "interface=wlan0\nctrl_interface=/var/run/hostapd\nctrl_interface_group=0\ndriver=nl80211\nhw_mode=g\n"
            "ssid=cam\nchannel=1\nbeacon_int=100\nmacaddr_acl=0\nauth_algs=1\nignore_broadcast_ssid=0\n"
            "own_ip_addr=127.0.0.1\nwpa=2\nwpa_passphrase=12345678\nrsn_pairwise=TKIP CCMP");
  EXPECT_EQ(wifi_hostapd_conf_text("wlan0", "cam", ""),
            "interface=wlan0\nssid=cam\nchannel=6\nhw_mode=g\nauth_algs=1\nwmm_enabled=0\n");
}

TEST(WifiText, DhcpServerRangeFollowsTheAccessPointAddress) {
  EXPECT_EQ(wifi_udhcpd_conf_text("wlan0", "192.168.10.1"),
            "start           192.168.10.20\nend             192.168.10.254\ninterface       wlan0\n"
            "opt router\t\t192.168.10.1\nopt dns\t\t\t192.168.10.1\noption subnet\t255.255.255.0\n"
            "lease_file\t\t/tmp/udhcpd.leases\npidfile\t\t\t/tmp/udhcpd.pid\noption\tdomain\tlocal\n"
            "option\tlease\t864000");
  // An address without dots has no network part to build the range from, and the result is an
  // empty text, not a half-filled one.
  EXPECT_EQ(wifi_udhcpd_conf_text("wlan0", "10"), "");
}

TEST(WifiText, ValuesThatCannotGoIntoAFile) {
  // Blanks and shell characters pass, and so does an empty value. Refused are the double quote,
  // the backslash and control characters including 0x7f: in the supplicant text a quote would end
  // ssid="..." early, and a newline would begin a configuration line of its own.
  const struct {
    const char *value;
    bool ok;
  } cases[] = {
      {"plain", true},        {"with blank", true},   {"it's $(x) `y` ;&|", true}, {"", true},
      {"quo\"te", false},     {"back\\slash", false}, {"new\nline", false},        {"tab\there", false},
      {"\x7f", false},
  };
  for (const auto &c : cases) EXPECT_EQ(wifi_value_ok(c.value), c.ok) << c.value;
  EXPECT_FALSE(wifi_value_ok(nullptr));
  for (const char *ip : {"192.168.10.1", "10.0.0.254"}) EXPECT_TRUE(wifi_ipv4_ok(ip)) << ip;
  // Each of these breaks another rule: three parts only, text after a complete address, nothing at
  // all, an octet above 255, letters for numbers.
  for (const char *ip : {"192.168.10", "192.168.10.1; reboot", "", "256.1.1.1", "a.b.c.d"})
    EXPECT_FALSE(wifi_ipv4_ok(ip)) << ip;
}

class WifiCellTest : public camd::test::NetworkModuleTest {};

// Builds one cell that passes every check unless an argument spoils it. The quality goes in twice,
// as Quality= and as Signal level=, and an empty ie leaves the security line out.
std::string cell(const std::string &essid_line, const std::string &enc = "on", const std::string &quality = "70",
                 const std::string &ie = "                    IE: IEEE 802.11i/WPA2 Version 1\n") {
  return "          Cell 01 - Address: 02:00:00:00:00:01\n" + essid_line +
         "                    Encryption key:" + enc + "\n" + ie + "                    Quality=" + quality +
         "/100  Signal level=" + quality + "/100  \n";
}

TEST_F(WifiCellTest, EveryCheckOfACell) {
  ASSERT_EQ(init(E_NETWORK_TYPE_WIFI), 0);
  network_wifi_info sta{};
  std::snprintf(sta.ssid, sizeof sta.ssid, "home");
  // The parser compares each cell with this station ssid, which is why the module is set up first:
  // "home" is reported as connected further down and "other" is not.
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STA_WIFIINFO_SET, &sta), 0);
  const std::string essid = "                    ESSID:\"home\"\n";
  const struct {
    std::string text;
    // The code tells which check stopped the parse, so each text is sound up to the piece being
    // tested. The -4 text has no ESSID either, yet the cut-off key is what gets reported. An empty
    // or five-digit quality gives -11, while 120 and 7x are short enough but not a number from 0
    // to 100 and give -12; both ends of that range are accepted.
    int code;
  } cases[] = {
      {cell(essid), 0},
      {"no address here", -1},
      {"Address: 02:00", -2},
      {"          Cell 01 - Address: 02:00:00:00:00:01\n" + essid, -3},
      {"          Cell 01 - Address: 02:00:00:00:00:01\nEncryption key", -4},
      {cell(essid, "xx"), -5},
      {cell("                    ESSID:\"\"\n"), -6},
      {cell("                    ESSID:\" \"\n"), -7},
      {"          Cell 01 - Address: 02:00:00:00:00:01\n" + essid + "Encryption key:off\n", -8},
      {"          Cell 01 - Address: 02:00:00:00:00:01\n" + essid + "Encryption key:off\nQuality=70/100 Signal", -9},
      {cell(essid, "on", ""), -11},
      {cell(essid, "on", "12345"), -11},
      {cell(essid, "on", "120"), -12},
      {cell(essid, "on", "7x"), -12},
      {cell(essid, "on", "0"), 0},
      {cell(essid, "on", "100"), 0},
  };
  for (const auto &c : cases) {
    network_wifi_list_item item{};
    EXPECT_EQ(list_wifi_info_get(c.text.c_str(), static_cast<int>(c.text.size()), &item), c.code) << c.text;
  }
  // Null pointers have a code of their own and are not followed.
  EXPECT_EQ(list_wifi_info_get(nullptr, 0, nullptr), -13);

  network_wifi_list_item item{};
  // A cell may carry both IE lines; the two are then joined as "WPA/WPA2", with neither replacing
  // the other.
  const std::string text = cell(essid, "on", "70",
                                "                    IE: WPA Version 1\n"
                                "                    IE: IEEE 802.11i/WPA2 Version 1\n");
  ASSERT_EQ(list_wifi_info_get(text.c_str(), static_cast<int>(text.size()), &item), 0);
  EXPECT_STREQ(item.mac, "02:00:00:00:00:01");
  EXPECT_STREQ(item.ssid, "home");
  EXPECT_STREQ(item.security, "WPA/WPA2");
  EXPECT_EQ(item.encrypt, 1);
  EXPECT_EQ(item.quality, 70);
  EXPECT_EQ(item.connected, 1) << "the configured station ssid";

  // Without an IE line the key decides: on means WEP, off means NONE.
  const struct {
    std::string enc, ie, security;
  } kinds[] = {
      {"on", "", "WEP"},
      {"on", "                    IE: WPA Version 1\n", "WPA"},
      {"on", "                    IE: IEEE 802.11i/WPA2 Version 1\n", "WPA2"},
      {"off", "", "NONE"},
  };
  for (const auto &k : kinds) {
    const std::string t = cell("                    ESSID:\"other\"\n", k.enc, "40", k.ie);
    // The same item is filled again in each round and still holds connected = 1 from the "home"
    // cell at first, so the checks below also show that old results are overwritten.
    ASSERT_EQ(list_wifi_info_get(t.c_str(), static_cast<int>(t.size()), &item), 0);
    EXPECT_STREQ(item.security, k.security.c_str());
    EXPECT_EQ(item.encrypt, k.enc == "on" ? 1 : 0);
    EXPECT_EQ(item.connected, 0);
  }
}

}  // namespace
