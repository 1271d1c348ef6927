// The camd program on a board with an LTE modem (camd_lte_board): with an
// LTE-only uplink and a registered modem it powers the modem up, dials, takes
// an address on the data interface, and keeps the modem's IMEI and the SIM's
// operator, ICCID and number in network.json.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "camd_process.h"
#include "lan_namespace.h"
#include "modem_model.h"
#include "network_test_support.h"
#include "temp_root.h"
#include "wait_until.h"

namespace {

using camd::test::CamdProcess;
using camd::test::LanNamespace;
using camd::test::wait_until;
using namespace std::chrono_literals;

// The modem's lines of the board map: power, reset, power key.
constexpr int kModemLines[] = {80, 81, 82};

class LteE2E : public camd::test::RootTest {
 protected:
  std::string console() const { return root.read("/tmp/camd.out"); }
};

TEST_F(LteE2E, CameraDialsOnItsModemAndKeepsTheModemsIdentity) {
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":4,"net_tools":1}}})");
  for (int n : kModemLines) {
    const std::string dir = "/sys/class/gpio/gpio" + std::to_string(n);
    root.write(dir + "/direction", "out");
    root.write(dir + "/active_low", "0");
    root.write(dir + "/value", "0");
  }
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  ASSERT_TRUE(lan.add_lte());
  camd::host::ModemModel modem(root.path(), {kModemLines[0], lan.script(), lan.id()});
  modem.write_scene("operator CHINA MOBILE\nimei 867160040111222\niccid 89860012345678901234\ncnum +8613900001234\n");
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()}, "camd_lte_board");

  ASSERT_TRUE(wait_until([&] { return console().find("state_callback : state --> 3") != std::string::npos; }, 240s))
      << console();
  EXPECT_TRUE(modem.data_up());
  const std::string address = lan.camera_address("usb0");
  EXPECT_EQ(address.rfind("192.168.43.", 0), 0u) << address;
  ASSERT_TRUE(wait_until(
      [&] {
        const auto p = camd::test::read_network_json(root);
        return p && std::string(p->lte.sim.cnum1) == "+8613900001234" && std::string(p->lte.ip) == address;
      },
      60s))
      << root.read(NETWORK_PARAM_FILE);
  const network_param p = camd::test::read_network_json(root).value();
  EXPECT_STREQ(p.lte.sim.imei, "867160040111222");
  EXPECT_STREQ(p.lte.sim.operator1, "46002");
  EXPECT_STREQ(p.lte.sim.iccid1, "89860012345678901234");
  EXPECT_EQ(root.read("/sys/class/gpio/gpio80/value"), "1");

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 30s));
}

}  // namespace
