// The network module with the real wired layer on a LAN made for the test:
// eth0 in the camera namespace, cabled to a LAN namespace whose dnsmasq serves
// DHCP. The busybox applets the firmware calls act on those interfaces.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "flashenv.h"
#include "lan_namespace.h"
#include "network_test_support.h"
#include "wired_handle.h"

namespace {

using camd::test::LanNamespace;
using camd::test::NetworkModuleTest;
using camd::test::wait_until;
using namespace std::chrono_literals;

class WiredLanTest : public NetworkModuleTest {
 protected:
  void SetUp() override {
    if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
    ASSERT_TRUE(lan.enter());
    NetworkModuleTest::SetUp();
  }
  void start_wired() {
    ASSERT_EQ(init(E_NETWORK_TYPE_WIRED), 0);
    ASSERT_EQ(cmd(SDK_CMD_NETWORK_START), 0);
    started_ = true;
  }
  // Waits for the DHCP lease and its report to the module.
  void await_connect(int times = 1) {
    ASSERT_TRUE(wait_until([&] { return log.count("state_callback : state --> 3") >= times; }, 120s)) << log.text();
  }
  // The DHCP clients running for eth0 in the camera namespace.
  int dhcp_clients() const {
    int n = 0;
    DIR *d = opendir("/proc");
    if (d == nullptr) return -1;
    const std::string own = "/run/netns/" + lan.camera_ns();
    struct stat ns_stat {};
    if (stat(own.c_str(), &ns_stat) != 0) {
      closedir(d);
      return -1;
    }
    while (dirent *e = readdir(d)) {
      if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
      const std::string proc = std::string("/proc/") + e->d_name;
      struct stat st {};
      if (stat((proc + "/ns/net").c_str(), &st) != 0 || st.st_ino != ns_stat.st_ino) continue;
      std::ifstream in(proc + "/cmdline");
      std::string cmdline;
      std::getline(in, cmdline, '\0');
      if (cmdline == "udhcpc") ++n;
    }
    closedir(d);
    return n;
  }
  std::string eth0_mac() const { return lan.camera_mac(); }
  int standin_calls(const std::string &line) const {
    const std::string text = root.read("/var/log/standins.log");
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }

  LanNamespace lan{root};
};

std::string flash_mac() {
  char text[64] = {};
  vd_api_flashenv_read("mac", text, sizeof text, 0);
  const char *value = flashenv_value("mac", text);
  return value != nullptr ? value : "";
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(WiredLanTest, FirstBootStoresARandomMacAndTheNextBootReusesIt) {
  ASSERT_EQ(vd_api_flashenv_write("mac", "00:11:22:33:44:55", 0, 0), 0);
  ASSERT_EQ(init(E_NETWORK_TYPE_WIRED), 0);
  const std::string mac = flash_mac();
  ASSERT_EQ(mac.size(), 17u) << mac;
  for (size_t i = 0; i < mac.size(); ++i) {
    if (i % 3 == 2) {
      EXPECT_EQ(mac[i], ':') << mac;
    } else {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(mac[i]))) << mac;
    }
  }
  EXPECT_EQ(mac[1], '0') << "the first octet ends in 0";
  EXPECT_EQ(eth0_mac(), mac);
  EXPECT_TRUE(log.contains("vd_api_flashenv_read mac:00:11:22:33:44:55, not set!"));
  EXPECT_EQ(log.count("########## RAND sLineMac = " + mac), 1);

  // The next boot: the stored MAC, no new one.
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_UNINIT), 0);
  ASSERT_EQ(init(E_NETWORK_TYPE_WIRED), 0);
  EXPECT_EQ(flash_mac(), mac);
  EXPECT_EQ(eth0_mac(), mac);
  EXPECT_EQ(log.count("RAND sLineMac"), 1);
  EXPECT_TRUE(log.contains("vd_api_flashenv_read mac=" + mac + ", strResult=mac:" + mac));
}

// A connect stores the live addresses; the uplink is the cable, which keeps
// the mode from being changed; the LAN end answers pings through the bus.
TEST_F(WiredLanTest, DhcpAddressReachesNetworkJsonAndTheModeIsWired) {
  start_wired();
  await_connect();
  const std::string addr = lan.camera_address();
  ASSERT_EQ(addr.rfind("192.168.1.", 0), 0u) << addr;
  const network_param p = json();
  EXPECT_STREQ(p.lan.ip, addr.c_str());
  EXPECT_STREQ(p.lan.mask, "255.255.255.0");
  std::string mac = eth0_mac();
  mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
  EXPECT_STREQ(p.lan.mac, lower(mac).c_str()) << "12 lower-case hex digits";
  EXPECT_STREQ(p.wlan.ip, "0.0.0.0");
  EXPECT_STREQ(p.wlan.mac, "ffffffffffff");
  EXPECT_TRUE(log.contains("mode_callback : mode--> 1"));
  EXPECT_TRUE(log.contains("change to wired network !!!"));
  EXPECT_TRUE(log.contains("eth0 LINK up"));

  network_base_info info{};
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_BASE_INFO_GET, &info), 0);
  EXPECT_EQ(info.type, 0);
  EXPECT_STREQ(info.lan_ip, addr.c_str());
  int32_t value = 0;
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STATE_GET, &value), 0);
  EXPECT_EQ(value, E_NETWORK_STATE_CONNECTED);
  int32_t ap = E_NETWORK_MODE_WIFI_AP;
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_MODE_SET, &ap), -1);
  EXPECT_TRUE(log.contains("set wifi mode error, now is wired network!!"));
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_MODE_GET, &value), 0);
  EXPECT_EQ(value, E_NETWORK_MODE_WIRED);

  network_ping_stat st{};
  st.count = 4;
  std::strcpy(st.host, LanNamespace::kLanAddress);
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_PING_RATE_GET, &st), 0) << log.text();
  camd::test::expect_plausible(st);
}

TEST_F(WiredLanTest, PullingTheCableClearsTheAddressAndPluggingItRestoresIt) {
  start_wired();
  await_connect();
  ASSERT_FALSE(lan.camera_address().empty());
  ASSERT_EQ(dhcp_clients(), 1);

  lan.cable(false);
  // The wired thread looks once a second; the test allows for a loaded machine.
  EXPECT_TRUE(wait_until([&] { return lan.camera_address().empty(); }, 10s));
  EXPECT_TRUE(wait_until([&] { return dhcp_clients() == 0; }, 10s));
  EXPECT_TRUE(wait_until([] { return wired_param_state_get() == E_NETWORK_STATE_DISCONNECTED; }, 10s));
  EXPECT_TRUE(log.contains("eth0 LINK down"));
  EXPECT_TRUE(wait_until([&] { return log.contains("state_callback : state --> 1"); }, 10s));

  lan.cable(true);
  await_connect(2);
  EXPECT_FALSE(lan.camera_address().empty());
  EXPECT_EQ(dhcp_clients(), 1);
  EXPECT_STREQ(json().lan.ip, lan.camera_address().c_str());
}

// Nothing arrives on a quiet LAN once the lease is there: after 30 polls
// without a new received byte the client is ended and started again.
TEST_F(WiredLanTest, ThirtySecondsWithoutTrafficRestartTheDhcpClient) {
  start_wired();
  await_connect();
  const int starts = standin_calls("udhcpc -i eth0 -A 1 -T 1 -R");
  ASSERT_EQ(starts, 1);
  // Thirty polls of a second each, and what every poll runs, on a loaded machine.
  ASSERT_TRUE(wait_until([&] { return log.contains("watch ehter restart :30 ,"); }, 240s)) << log.text();
  EXPECT_EQ(log.count("watch ehter restart"), 1);
  EXPECT_TRUE(wait_until([&] { return standin_calls("udhcpc -i eth0 -A 1 -T 1 -R") == 2; }, 10s));
  EXPECT_TRUE(wait_until([&] { return dhcp_clients() == 1 && !lan.camera_address().empty(); }, 30s));
}

TEST_F(WiredLanTest, InterfaceMissingFromProcNetDevWaitsWithoutDhcp) {
  const std::string dev = root.host("/proc/net/dev");
  std::remove(dev.c_str());
  root.write("/proc/net/dev",
             "Inter-|   Receive                                                |  Transmit\n"
             " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo "
             "colls carrier compressed\n"
             "    lo:       0       0    0    0    0     0          0         0        0       0    0    0    0 "
             "    0       0          0\n");
  start_wired();
  EXPECT_TRUE(wait_until([&] { return log.count("!!! NETWORK NO BYTES") >= 3; }, 20s)) << log.text();
  EXPECT_EQ(standin_calls("udhcpc"), 0);
  EXPECT_EQ(wired_param_state_get(), E_NETWORK_STATE_DISCONNECTED);
}

}  // namespace
