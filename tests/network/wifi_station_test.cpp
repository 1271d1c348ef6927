// The Wi-Fi station on the modelled air: joining with the right passphrase,
// the address in network.json, the signal and scan through the bus, and how
// the layer reacts to credential, access-point and mode changes.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"
#include "wifi_air_fixture.h"
#include "wifi_utils.h"

namespace {

using camd::test::command_status;
using camd::test::wait_until;
using camd::test::WifiAirTest;
using namespace std::chrono_literals;

// A passphrase a shell would act on, were it ever handed one.
const std::string kOddPass = "it's $(touch pwned) `x`; a|b&c";

// connect_home is the common starting point: a protected and an open access point on the air,
// matching credentials for the first, and a station that has joined it. The scene is written
// before the start, so the network is there when the station first looks for it.
class WifiStationTest : public WifiAirTest {
 protected:
  void connect_home() {
    // The fields of an ap line are ssid, security, passphrase and level. The open network has an
    // empty passphrase, hence the two tabs in a row.
    lan.write_scene("ap\thome\twpa2\t" + kOddPass + "\t80\nap\tcafe\topen\t\t40\n");
    init_wifi("home", kOddPass);
    start();
    ASSERT_TRUE(await_connected()) << log.text();
  }
};

TEST_F(WifiStationTest, RightPassphraseJoinsAndTheAddressReachesNetworkJson) {
  connect_home();
  // The layer can be connected before the uplink selection has reported it, so the callback's line
  // is waited for separately.
  ASSERT_TRUE(wait_until([&] { return log.contains("state_callback : state --> 3"); }, 60s)) << log.text();
  const std::string addr = wlan_address();
  EXPECT_EQ(addr.rfind("192.168.20.", 0), 0u) << addr;
  // The file may lag behind the interface, so it is polled until it holds the address; the mask is
  // checked after that.
  ASSERT_TRUE(wait_until([&] { return json().wlan.ip == addr; }, 30s)) << json().wlan.ip;
  EXPECT_STREQ(json().wlan.mask, "255.255.255.0");
  EXPECT_TRUE(log.contains("change to sta ssid:home"));
  EXPECT_FALSE(root.exists("/pwned")) << "the passphrase ran in a shell";
  EXPECT_FALSE(log.contains(kOddPass)) << "a passphrase in the log";
  EXPECT_EQ(root.read(WIFI_WPA_CONF), wifi_wpa_conf_text("home", kOddPass.c_str()));
  int32_t state = 0;
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STATE_GET, &state), 0);
  EXPECT_EQ(state, E_NETWORK_STATE_CONNECTED);

  // The signal follows the access point's level.
  const struct {
    int level;
    int dbm;
  } levels[] = {{50, -75}, {100, -50}, {0, -100}, {81, -60}};
  // The expected values are half the level minus 100, in whole numbers: 50 gives 25 - 100 = -75,
  // and 81 gives 40 - 100 = -60.
  for (const auto &l : levels) {
    lan.write_scene("ap\thome\twpa2\t" + kOddPass + "\t" + std::to_string(l.level) + "\n");
    int32_t dbm = 0;
    ASSERT_EQ(cmd(SDK_CMD_NETWORK_WIFI_SIGNAL_GET, &dbm), 0);
    EXPECT_EQ(dbm, l.dbm) << l.level;
  }

  // The scan marks the network the camera is configured for.
  lan.write_scene("ap\thome\twpa2\t" + kOddPass + "\t80\nap\tcafe\topen\t\t40\n");
  network_wifi_list list{};
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_WIFI_LIST_GET, &list), 0);
  ASSERT_EQ(list.ssid_num, 2);
  EXPECT_STREQ(list.items[0].ssid, "home");
  EXPECT_EQ(list.items[0].connected, 1);
  EXPECT_EQ(list.items[1].connected, 0);
}

TEST_F(WifiStationTest, NewCredentialsRestartTheStationAndAccessPointSettingsDoNot) {
  connect_home();
  network_wifi_info ap{};
  std::snprintf(ap.ip, sizeof ap.ip, "192.168.10.1");
  std::snprintf(ap.ssid, sizeof ap.ssid, "camera-ap");
  std::snprintf(ap.pwd, sizeof ap.pwd, "ap-secret");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_AP_WIFIINFO_SET, &ap), 0);
  EXPECT_STREQ(json().wlan.apssid, "camera-ap");
  // "wifi_main" looks every 0.5 s; give it many of them.
  std::this_thread::sleep_for(3s);
  // The one line is from connect_home; a restart would have added a second.
  EXPECT_EQ(log.count("change to sta ssid:"), 1) << "access-point settings restart nothing";
  EXPECT_EQ(wifi_param_get_state(), E_NETWORK_STATE_CONNECTED);

  // The passphrase stays empty from the initialisation, as the open network needs none.
  network_wifi_info sta{};
  std::snprintf(sta.ssid, sizeof sta.ssid, "cafe");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STA_WIFIINFO_SET, &sta), 0);
  ASSERT_TRUE(wait_until([&] { return log.contains("change to sta ssid:cafe"); }, 60s)) << log.text();
  EXPECT_STREQ(json().wlan.ssid, "cafe");
  // The state may still be the connected one of the old network, so the link has to name the new
  // ssid before the state means anything.
  ASSERT_TRUE(wait_until([&] { return air_file("link.ra0").find("ssid=cafe") != std::string::npos; }, 90s));
  EXPECT_TRUE(await_connected());
  EXPECT_EQ(root.read(WIFI_WPA_CONF), wifi_wpa_conf_text("cafe", ""));
  EXPECT_EQ(running("wpa_supplicant"), 1) << "the old supplicant was ended";
}

TEST_F(WifiStationTest, IdleStopsOnlyTheWorkerAndModeNineClearsTheLink) {
  connect_home();
  set_mode(E_NETWORK_MODE_IDLE);
  // Nothing is expected to change, so there is no condition to poll for and the test waits a fixed
  // time.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(running("wpa_supplicant"), 1) << "the programs keep running";
  EXPECT_EQ(standin_calls("wpa_supplicant -B"), 1);
  EXPECT_FALSE(wlan_address().empty());

  set_mode(9);
  // Checked without a wait: the line has to be in the log by the time the set returns.
  EXPECT_TRUE(log.contains("val is out of range !"));
  // Unlike idle, this mode ends both the supplicant and the DHCP client; the address and the state
  // may follow later and are polled on their own.
  ASSERT_TRUE(wait_until([&] { return running("wpa_supplicant") == 0 && running("udhcpc") == 0; }, 60s));
  EXPECT_TRUE(wait_until([&] { return wlan_address().empty(); }, 30s));
  EXPECT_TRUE(wait_until([] { return wifi_param_get_state() == E_NETWORK_STATE_DISCONNECTED; }, 30s));
  int32_t mode = 0;
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_MODE_GET, &mode), 0);
  EXPECT_EQ(mode, 9);
}

TEST_F(WifiStationTest, StartUpOnTheNetworkItIsAlreadyJoinedStartsNothing) {
  connect_home();
  ASSERT_TRUE(wait_until([&] { return log.contains("state_callback : state --> 3"); }, 60s));
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_UNINIT), 0);
  // start set this flag; the test has uninitialised the module itself, so it takes the flag back
  // before starting again.
  started_ = false;
  ASSERT_EQ(running("wpa_supplicant"), 1) << "a stop leaves the programs running";

  // init and not init_wifi: no credentials are sent this time, so the ssid has to come from what
  // the first run saved.
  ASSERT_EQ(init(E_NETWORK_TYPE_WIFI), 0);
  start();
  ASSERT_TRUE(wait_until([&] { return log.contains("the current network is connected"); }, 60s)) << log.text();
  EXPECT_TRUE(log.contains("curr connect wifi: ssid->home"));
  EXPECT_TRUE(await_connected());
  std::this_thread::sleep_for(2s);
  // Both counts are still those of connect_home, so the second start neither applied the station
  // again nor ran another supplicant.
  EXPECT_EQ(log.count("change to sta ssid:"), 1);
  EXPECT_EQ(standin_calls("wpa_supplicant -B"), 1);
}

TEST_F(WifiStationTest, MissingProgramsAndEmptyAirEndInTheLoggedFailure) {
  const struct {
    const char *remove;
    const char *line;
  } cases[] = {
      {WIFI_WPA_PROG, "wpa_supplicant is not exist"},
      {WIFI_WPA_CONF, "wpa_supplicant.conf is not exist"},
  };
  // The command is run by a shell, so both paths stand in single quotes.
  const std::string populate =
      "'" + root.source_dir() + "/platform/host/rootfs/populate.sh' '" + root.path() + "' >/dev/null 2>&1";
  lan.write_scene("");
  for (const auto &c : cases) {
    // The files are restored before one is removed, so each case lacks just the file it names, and
    // the removal comes before the start that has to notice it.
    ASSERT_EQ(command_status(populate), 0) << "the previous case's file back";
    std::remove(root.host(c.remove).c_str());
    init_wifi("home", "secret");
    start();
    ASSERT_TRUE(wait_until([&] { return log.contains(c.line); }, 180s)) << log.text();
    // A missing file does not bring the state back to disconnected; it stays at connecting.
    EXPECT_TRUE(wait_until([] { return wifi_param_get_state() == E_NETWORK_STATE_CONNECTING; }, 30s));
    ASSERT_EQ(cmd(SDK_CMD_NETWORK_UNINIT), 0);
    started_ = false;
  }
  // Everything there, but nothing on the air: the supplicant runs and never
  // joins; the scan is empty.
  ASSERT_EQ(command_status(populate), 0);
  init_wifi("home", "secret");
  start();
  ASSERT_TRUE(wait_until([&] { return running("wpa_supplicant") == 1; }, 60s));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(wifi_param_get_state(), E_NETWORK_STATE_CONNECTING);
  EXPECT_TRUE(wlan_address().empty());
  network_wifi_list list{};
  // A count other than zero, so the 0 expected below must have been written by the call. An empty
  // scan is a success with no items, not an error.
  list.ssid_num = 7;
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_WIFI_LIST_GET, &list), 0);
  EXPECT_EQ(list.ssid_num, 0);
}

// The station routine itself: the ssid's limits, and the wired DHCP client
// left alone.
TEST_F(WifiStationTest, StationRoutineLimitsAndTheWiredClient) {
  lan.write_scene("ap\t" + std::string(64, 's') + "\topen\t\t50\n");
  // The module is initialised but not started, so the station is set up by the direct calls below.
  init_wifi("x", "");
  // The client keeps running, so it is put in the background, and the next line waits until the
  // process list shows it.
  ASSERT_EQ(command_status("udhcpc -i eth0 -A 1 -T 1 -R >/dev/null 2>&1 &"), 0);
  ASSERT_TRUE(wait_until([&] { return running("udhcpc -i eth0") == 1; }, 30s));

  const struct {
    std::string ssid;
    std::string psk;
    int ret;
  } cases[] = {
      {std::string(65, 's'), "", -1},
      {"", "", -1},
      {"quo\"te", "", -1},
      {"home", "back\\slash", -1},
      {std::string(64, 's'), "", 0},
  };
  // Never set in this test, so no case ends early because of a stop.
  wifi_stop_flag stop{0};
  // 65 characters are refused and 64 accepted; an empty ssid, a quote and a backslash are refused
  // too. The accepted case comes last, so the configuration and the DHCP client checked afterwards
  // are its own.
  for (const auto &c : cases) {
    EXPECT_EQ(wifi_mode_client(c.ssid.c_str(), c.psk.c_str(), &stop), c.ret) << c.ssid;
    if (c.ret != 0) {
      EXPECT_TRUE(log.contains("SSID is ERROR"));
    }
  }
  EXPECT_EQ(root.read(WIFI_WPA_CONF), wifi_wpa_conf_text(std::string(64, 's').c_str(), ""));
  EXPECT_EQ(running("udhcpc -i eth0"), 1) << "the wired client keeps running";
  EXPECT_EQ(running("udhcpc -i ra0"), 1);
  EXPECT_TRUE(wait_until([&] { return !wlan_address().empty(); }, 30s));
}

}  // namespace
