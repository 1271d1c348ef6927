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
  const std::string address = lan.camera_address();
  EXPECT_EQ(address.rfind("192.168.1.", 0), 0u) << address;
  EXPECT_EQ(stored_ip(), address);
  EXPECT_TRUE(wait_until([&] { return console_count("mode_callback : mode--> 1") == 1; }, 10s)) << console();

  lan.cable(false);
  EXPECT_TRUE(wait_until([&] { return lan.camera_address().empty(); }, 20s));
  EXPECT_TRUE(wait_until([&] { return console().find("state_callback : state --> 1") != std::string::npos; }, 20s))
      << console();

  lan.cable(true);
  ASSERT_TRUE(wait_until([&] { return console_count("state_callback : state --> 3") == 2; }, 120s)) << console();
  EXPECT_FALSE(lan.camera_address().empty());
  EXPECT_EQ(stored_ip(), lan.camera_address());

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 20s));
}

}  // namespace
