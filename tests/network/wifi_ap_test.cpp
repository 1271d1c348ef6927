// The camera's own access point on the modelled air: hostapd and udhcpd
// started with the configurations written for them, the scene's phone
// joining and getting its address from the camera's DHCP server.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "wifi_air_fixture.h"
#include "wifi_utils.h"

namespace {

using camd::test::wait_until;
using camd::test::WifiAirTest;
using namespace std::chrono_literals;

class WifiApTest : public WifiAirTest {
 protected:
  void start_ap(const std::string &ssid, const std::string &pwd) {
    init_wifi("home", "secret");
    network_wifi_info ap{};
    std::snprintf(ap.ip, sizeof ap.ip, "192.168.10.1");
    std::snprintf(ap.ssid, sizeof ap.ssid, "%s", ssid.c_str());
    std::snprintf(ap.pwd, sizeof ap.pwd, "%s", pwd.c_str());
    ASSERT_EQ(cmd(SDK_CMD_NETWORK_AP_WIFIINFO_SET, &ap), 0);
    start();
    set_mode(E_NETWORK_MODE_WIFI_AP);
  }
  void phone_joins(const std::string &pwd);
  // The phone's address, once it has one.
  std::string phone_address() const {
    const std::string lease = air_file("phone.lease");
    return lease.substr(0, lease.find(' '));
  }
};

bool in_pool(const std::string &addr) {
  in_addr a{};
  if (inet_pton(AF_INET, addr.c_str(), &a) != 1) return false;
  const uint32_t host = ntohl(a.s_addr);
  return (host >> 8) == ((192u << 16) | (168u << 8) | 10u) && (host & 0xff) >= 20 && (host & 0xff) <= 254;
}

// One access point: the phone of the scene joins with pwd (none for an open
// one) and gets an address from the camera's DHCP server.
void WifiApTest::phone_joins(const std::string &pwd) {
  lan.write_scene("phone\tcamera-ap\t" + pwd + "\n");
  start_ap("camera-ap", pwd);
  ASSERT_TRUE(wait_until([&] { return in_pool(phone_address()); }, 180s)) << air_file("phone.log") << log.text();
  EXPECT_EQ(wlan_address(), "192.168.10.1");
  EXPECT_EQ(root.read(WIFI_HOSTAPD_CONF), wifi_hostapd_conf_text("ra0", "camera-ap", pwd.c_str()));
  EXPECT_EQ(root.read(WIFI_UDHCPD_CONF), wifi_udhcpd_conf_text("ra0", "192.168.10.1"));
  EXPECT_TRUE(root.read("/tmp/udhcpd.pid").size() > 0) << "udhcpd's paths are the root's";
  EXPECT_TRUE(await_connected());
  EXPECT_TRUE(log.contains("apip:192.168.10.1 apssid:camera-ap"));
  if (!pwd.empty()) {
    EXPECT_FALSE(log.contains(pwd));
  }
}

TEST_F(WifiApTest, PhoneJoinsTheWpa2AccessPoint) { phone_joins("ap passphrase 1"); }

TEST_F(WifiApTest, PhoneJoinsTheOpenAccessPoint) { phone_joins(""); }

TEST_F(WifiApTest, PhoneWithAnotherPassphraseStaysOutAndBadSettingsStartNothing) {
  lan.write_scene("phone\tcamera-ap\twrong one\n");
  start_ap("camera-ap", "right one");
  ASSERT_TRUE(await_connected()) << log.text();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(air_file("phone.lease"), "");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_UNINIT), 0);
  started_ = false;

  wifi_stop_flag stop{0};
  const struct {
    const char *ssid, *pwd, *ip;
  } bad[] = {{"cam\"era", "x", "192.168.10.1"}, {"camera", "x\\y", "192.168.10.1"}, {"camera", "x", "192.168.10"}};
  for (const auto &b : bad) {
    EXPECT_EQ(wifi_mode_ap(b.ssid, b.pwd, b.ip, &stop), -1);
    EXPECT_TRUE(log.contains("SSID is ERROR"));
  }
  std::remove(root.host(WIFI_HOSTAPD_PROG).c_str());
  EXPECT_EQ(wifi_mode_ap("camera", "x", "192.168.10.1", &stop), -1);
  EXPECT_TRUE(log.contains("hostapd is not exist"));
}

}  // namespace
