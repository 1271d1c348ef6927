// The camd program cabled to a LAN, as the run command runs it: camd in its
// own network namespace with eth0, a real DHCP server at the far end. The
// camera takes an address, network.json shows it and the uplink is the cable;
// pulling the cable clears the address and plugging it back restores it.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "camd_process.h"
#include "lan_namespace.h"
#include "network_test_support.h"
#include "temp_root.h"
#include "wait_until.h"

namespace {

using camd::test::CamdProcess;
using camd::test::LanNamespace;
using camd::test::wait_until;
using namespace std::chrono_literals;

class NetworkE2E : public camd::test::RootTest {
 protected:
  std::string console() const { return root.read("/tmp/camd.out"); }
  int console_count(const std::string &needle) const {
    const std::string text = console();
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  std::string stored_ip() const {
    std::optional<network_param> p = camd::test::read_network_json(root);
    return p ? p->lan.ip : "";
  }
};

TEST_F(NetworkE2E, CameraTakesAnAddressOnTheCableAndFollowsIt) {
  // The board's capability: its Ethernet port is wired.
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":1,"net_tools":1}}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});

  // The stored text holds the built-in "192.168.1.200" until the connect.
  ASSERT_TRUE(wait_until([&] { return console_count("state_callback : state --> 3") == 1; }, 120s)) << console();
  // The connect is logged before network.json is saved.
  const std::string address = lan.camera_address();
  EXPECT_EQ(address.rfind("192.168.1.", 0), 0u) << address;
  EXPECT_TRUE(wait_until([&] { return stored_ip() == address; }, 20s)) << stored_ip() << " " << address;
  EXPECT_TRUE(wait_until([&] { return console_count("mode_callback : mode--> 1") == 1; }, 10s)) << console();

  lan.cable(false);
  EXPECT_TRUE(wait_until([&] { return lan.camera_address().empty(); }, 20s));
  EXPECT_TRUE(wait_until([&] { return console().find("state_callback : state --> 1") != std::string::npos; }, 20s))
      << console();

  lan.cable(true);
  ASSERT_TRUE(wait_until([&] { return console_count("state_callback : state --> 3") == 2; }, 120s)) << console();
  EXPECT_FALSE(lan.camera_address().empty());
  EXPECT_TRUE(wait_until([&] { return stored_ip() == lan.camera_address(); }, 20s))
      << stored_ip() << " " << lan.camera_address();

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 20s));
}

// Cable and Wi-Fi both: the cable is the uplink while it is plugged; pulled,
// the camera joins the scene's network as a station, and network.json shows
// that address; plugged back, the cable wins again.
TEST_F(NetworkE2E, CableIsPreferredAndWifiTakesOverWhenItIsPulled) {
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":3,"net_tools":1}}})");
  root.write(NETWORK_PARAM_FILE, R"({"wlan":{"name":"wlan0","mode":3,"ssid":"home","pwd":"home secret"}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  ASSERT_TRUE(lan.add_wifi_air());
  lan.write_scene("ap\thome\twpa2\thome secret\t70\nap\tother\topen\t\t90\n");
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});

  // Until the cable has its lease the station may start; the cable's lease
  // makes it the uplink and ends the station.
  ASSERT_TRUE(wait_until([&] { return console_count("mode_callback : mode--> 1") == 1; }, 120s)) << console();
  ASSERT_TRUE(wait_until([&] { return !lan.camera_address().empty() && stored_ip() == lan.camera_address(); }, 120s))
      << console();
  EXPECT_TRUE(wait_until([&] { return lan.camera_address("wlan0").empty(); }, 120s))
      << "no station while the cable is the uplink";

  const int stations = console_count("change to sta ssid:home");
  lan.cable(false);
  ASSERT_TRUE(wait_until([&] { return console_count("change to sta ssid:home") > stations; }, 180s)) << console();
  // The station's connect saves its address and mode together. The file may
  // already hold the same address from a station that ran before the cable's
  // lease (the DHCP server gives it again), so the mode tells the new save.
  std::string wlan;
  ASSERT_TRUE(wait_until(
      [&] {
        wlan = lan.camera_address("wlan0");
        std::optional<network_param> p = camd::test::read_network_json(root);
        return !wlan.empty() && p && wlan == p->wlan.ip && p->wlan.mode == E_NETWORK_MODE_WIFI_STA;
      },
      120s))
      << console();
  EXPECT_EQ(wlan.rfind("192.168.20.", 0), 0u) << wlan;
  EXPECT_EQ(console().find("home secret"), std::string::npos) << "a passphrase on the console";

  lan.cable(true);
  EXPECT_TRUE(wait_until([&] { return console_count("mode_callback : mode--> 1") >= 2; }, 120s)) << console();

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 20s));
}

}  // namespace
