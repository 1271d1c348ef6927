// A station that cannot join (a wrong passphrase) keeps trying: 120 s
// without a connection give one reconnect, which starts the station again;
// the right passphrase then joins.
#include <gtest/gtest.h>

#include <string>

#include "wifi_air_fixture.h"

namespace {

using camd::test::wait_until;
using camd::test::WifiAirTest;
using namespace std::chrono_literals;

class WifiReconnectTest : public WifiAirTest {};

TEST_F(WifiReconnectTest, WrongPassphraseIsRetriedAfter120sAndTheRightOneJoins) {
  lan.write_scene("ap\thome\twpa2\tright one\t60\n");
  init_wifi("home", "wrong one");
  start();
  ASSERT_TRUE(wait_until([&] { return standin_calls("wpa_supplicant -B") == 1; }, 90s)) << log.text();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(wifi_param_get_state(), E_NETWORK_STATE_CONNECTING);
  EXPECT_TRUE(wlan_address().empty());
  EXPECT_NE(air_file("wpa_supplicant.log").find("WRONG_KEY"), std::string::npos);

  // 240 half-second polls, on a loaded machine.
  ASSERT_TRUE(wait_until([&] { return log.contains(" out of time ,start reconnect ..."); }, 300s)) << log.text();
  ASSERT_TRUE(wait_until([&] { return standin_calls("wpa_supplicant -B") == 2; }, 90s)) << log.text();
  EXPECT_EQ(log.count("out of time ,start reconnect"), 1);
  EXPECT_EQ(log.count("change to sta ssid:home"), 2) << "the station applied again";
  EXPECT_TRUE(wait_until([&] { return running("wpa_supplicant") == 1; }, 60s));

  network_wifi_info info{};
  std::snprintf(info.ssid, sizeof info.ssid, "home");
  std::snprintf(info.pwd, sizeof info.pwd, "right one");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STA_WIFIINFO_SET, &info), 0);
  ASSERT_TRUE(await_connected()) << log.text();
  EXPECT_EQ(wlan_address().rfind("192.168.20.", 0), 0u);
  EXPECT_FALSE(log.contains("right one"));
  EXPECT_FALSE(log.contains("wrong one"));
}

}  // namespace
