// Smart-config on the modelled air: the credentials a phone sends reach the
// station and network.json; without any, the run times out after 120 s and
// the camera goes back to its station with the old credentials.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wifi_air_fixture.h"
#include "wifi_utils.h"

namespace {

using camd::test::wait_until;
using camd::test::WifiAirTest;
using namespace std::chrono_literals;

std::mutex g_mu;
std::vector<std::string> g_results;  // "ssid/psk/result"

void on_smart(const char *ssid, const char *psk, int result) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_results.push_back(std::string(ssid) + "/" + psk + "/" + std::to_string(result));
}

std::vector<std::string> results() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_results;
}

class WifiSmartTest : public WifiAirTest {
 protected:
  void start_smart() {
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_results.clear();
    }
    init_wifi("old", "old secret");
    ASSERT_EQ(cmd(SDK_CMD_NETWORK_SMARTLINK_CALLBACK_REGISTER, reinterpret_cast<void *>(&on_smart)), 0);
    start();
    set_mode(E_NETWORK_MODE_SMARTLINK);
  }
};

TEST_F(WifiSmartTest, ReceivedCredentialsAreKeptAndJoined) {
  const std::string pass = "sent by phone; $(x)";
  lan.write_scene("ap\thome\twpa2\t" + pass + "\t70\nsmart\thome\t" + pass + "\t1\n");
  start_smart();
  ASSERT_TRUE(wait_until([&] { return !results().empty(); }, 120s)) << log.text();
  EXPECT_EQ(results(), std::vector<std::string>{"home/" + pass + "/0"});
  EXPECT_TRUE(log.contains("smart_result : home"));
  EXPECT_EQ(standin_calls("insmod /opt/ipnc/wifi_ko/rtl8188fu.ko ifname=ra0"), 1);
  // The station is started on the new network, then joins it.
  ASSERT_TRUE(wait_until([&] { return log.contains("change to sta ssid:home"); }, 120s)) << log.text();
  ASSERT_TRUE(await_connected()) << log.text();
  ASSERT_TRUE(wait_until(
      [&] {
        const std::optional<network_param> stored = camd::test::read_network_json(root);
        return stored && std::string(stored->wlan.ssid) == "home";
      },
      30s));
  const network_param p = json();
  EXPECT_STREQ(p.wlan.ssid, "home") << "kept for the next start";
  EXPECT_STREQ(p.wlan.pwd, pass.c_str());
  EXPECT_EQ(p.wlan.mode, E_NETWORK_MODE_WIFI_STA);
  EXPECT_FALSE(log.contains(pass));

  // A second run finds the driver loaded.
  lan.write_scene("ap\thome\twpa2\t" + pass + "\t70\nsmart\thome\t" + pass + "\t1\n");
  set_mode(E_NETWORK_MODE_SMARTLINK);
  ASSERT_TRUE(wait_until([&] { return results().size() == 2; }, 240s)) << log.text();
  EXPECT_EQ(standin_calls("insmod"), 1);
}

// A passphrase the station refuses (a backslash) never replaces the working
// one: network.json keeps the old credentials and the camera goes back to
// its network, now and after a restart.
TEST_F(WifiSmartTest, ReceivedCredentialsTheStationRefusesLeaveTheSavedOnes) {
  lan.write_scene("ap\told\twpa2\told secret\t70\nsmart\thome\tpass\\word\t1\n");
  start_smart();
  const int stations = log.count("change to sta ssid:old");
  ASSERT_TRUE(wait_until([&] { return !results().empty(); }, 120s)) << log.text();
  EXPECT_EQ(results(), std::vector<std::string>{"home/pass\\word/0"});
  ASSERT_TRUE(wait_until([&] { return log.count("change to sta ssid:old") > stations; }, 120s)) << log.text();
  ASSERT_TRUE(await_connected()) << "back on the old network" << log.text();
  const network_param p = json();
  EXPECT_STREQ(p.wlan.ssid, "old");
  EXPECT_STREQ(p.wlan.pwd, "old secret");
  EXPECT_FALSE(log.contains("SSID is ERROR")) << log.text();
  EXPECT_FALSE(log.contains("pass\\word"));
}

TEST_F(WifiSmartTest, NothingReceivedTimesOutAfter120sAndReturnsToTheStation) {
  lan.write_scene("ap\told\twpa2\told secret\t70\n");
  start_smart();
  ASSERT_TRUE(wait_until([&] { return running("rtw_simple_config") == 1; }, 90s)) << log.text();
  // 120 one-second waits, and what each runs, on a loaded machine.
  ASSERT_TRUE(wait_until([&] { return !results().empty(); }, 240s)) << log.text();
  EXPECT_EQ(results(), std::vector<std::string>{"//-1"});
  EXPECT_EQ(log.count("rtl8188 smartlink timeout!"), 1);
  EXPECT_GE(standin_calls("iwconfig ra0 mode managed"), 2) << "at the start and at the time-out";
  EXPECT_TRUE(wait_until([&] { return running("rtw_simple_config") == 0; }, 60s));
  ASSERT_TRUE(await_connected()) << "back on the old network";
  EXPECT_STREQ(json().wlan.ssid, "old");
}

}  // namespace
