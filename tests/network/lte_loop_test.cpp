// The LTE state machine in the network module against the modelled modem:
// SIM and registration checks, the data call and its supervision, the
// power-cycle after repeated failures, the hang-up when the uplink leaves
// LTE, and the identity data kept in network.json.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lte_handle.h"
#include "lte_modem_fixture.h"
#include "wait_until.h"

namespace {

using camd::test::LteModemTest;
using camd::test::wait_until;
using namespace std::chrono_literals;

class LteLoopTest : public LteModemTest {
 protected:
  void start() {
    ASSERT_EQ(init(E_NETWORK_TYPE_LTE), 0);
    ASSERT_EQ(cmd(SDK_CMD_NETWORK_START), 0);
    started_ = true;
  }
  network_lte_info info() {
    network_lte_info i{};
    cmd(SDK_CMD_NETWORK_LTE_INFO_GET, &i);
    return i;
  }
  // The modem has been powered up and its port opened, and the loop dialled
  // and connected (count times in all).
  void await_connect(int times = 1) {
    ASSERT_TRUE(wait_until([&] { return log.count("~~~~~has connect to network!") >= times; }, 150s)) << log.text();
  }
  // How often the log holds needle before the first of mark.
  int count_before(const std::string &needle, const std::string &mark) const {
    const std::string text = log.text();
    const size_t end = text.find(mark);
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos && at < end; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  // Power-line writes of value, in order.
  int power_writes(int value) const {
    int n = 0;
    for (const auto &w : board.writes()) n += w.type == E_SDK_GPIO_LTE_POWER && w.value == value ? 1 : 0;
    return n;
  }
  std::filesystem::file_time_type json_time() const {
    return std::filesystem::last_write_time(root.host(NETWORK_PARAM_FILE));
  }
  void write_sim(const char *imei) {
    std::string text = R"({"lte":{"name":"usb0","operator1":"46005",)"
                       R"("iccid1":"89860319245710372912","cnum1":"+8613312345678","imei":")";
    text.append(imei).append(R"("}})");
    root.write(NETWORK_PARAM_FILE, text);
  }
};

TEST_F(LteLoopTest, NoSimFailsEveryCycleAndNeverDials) {
  without_lan();
  modem->write_scene("sim 0");
  start();
  ASSERT_TRUE(wait_until([&] { return log.count("Get SIM info failed! Please check if the SIM inserted") >= 3; }, 120s))
      << log.text();
  EXPECT_EQ(info().sim_state, 2);
  EXPECT_EQ(info().module_state, 2);
  EXPECT_EQ(modem->count("AT+QNETDEVCTL=1,1,1"), 0);
  EXPECT_EQ(modem->count("AT+QICSGP=1,1,\u201cCTNET\u201d"), 0);
  EXPECT_EQ(lte_param_get_state(), E_NETWORK_STATE_CONNECTING);
}

// Connected, the identity data are in network.json and the status shows the
// modem's figures; leaving LTE for the wired mode hangs up once, and the SIM,
// signal, ICCID and number are still polled every cycle.
TEST_F(LteLoopTest, ConnectsAndHangsUpOnceWhenLeavingLte) {
  if (!with_lan()) GTEST_SKIP() << "no network namespace can be made here";
  modem->write_scene("csq 31\nqcsq -60 -90 150 -8\ncell 2B00C1F");
  start();
  await_connect();
  EXPECT_EQ(lan->camera_address("usb0").rfind("192.168.43.", 0), 0u);
  ASSERT_TRUE(wait_until([&] { return info().cellid[0] != '\0'; }, 60s)) << log.text();
  const network_lte_info i = info();
  EXPECT_EQ(i.sim_state, 1);
  EXPECT_EQ(i.module_state, 2);
  EXPECT_EQ(i.dial_state, 1);
  EXPECT_EQ(i.signal, -51);
  EXPECT_EQ(i.rsrp, -90);
  EXPECT_STREQ(i.cellid, "2B00C1F");
  EXPECT_EQ(lte_param_get_state(), E_NETWORK_STATE_CONNECTED);
  const network_param p = json();
  EXPECT_STREQ(p.lte.sim.imei, "867160040494931");
  EXPECT_STREQ(p.lte.sim.operator1, "46005");
  EXPECT_STREQ(p.lte.sim.iccid1, "89860319245710372912");
  EXPECT_STREQ(p.lte.sim.cnum1, "+8613312345678");

  int32_t mode = E_NETWORK_MODE_WIRED;
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_MODE_SET, &mode), 0);
  ASSERT_TRUE(wait_until([&] { return modem->count("AT+QNETDEVCTL=0,1,1") == 1; }, 60s)) << log.text();
  const char *polled[] = {"AT+CPIN?", "AT+CSQ", "AT+QCCID", "AT+CNUM"};
  std::vector<int> before;
  for (const char *c : polled) before.push_back(modem->count(c));
  ASSERT_TRUE(wait_until([&] { return modem->count("AT+CNUM") >= before[3] + 3; }, 120s)) << log.text();
  for (size_t k = 0; k < std::size(polled); k++) EXPECT_GE(modem->count(polled[k]), before[k] + 3) << polled[k];
  EXPECT_EQ(modem->count("AT+QNETDEVCTL=0,1,1"), 1);
  EXPECT_EQ(info().dial_state, 0);
  EXPECT_EQ(lte_param_get_state(), E_NETWORK_STATE_DISCONNECTED);
  EXPECT_EQ(lan->camera_address("usb0"), "");
}

// The lease lacks the modem's name server: every attempt fails, and after 21
// of them the next cycle power-cycles the modem.
TEST_F(LteLoopTest, DialWithoutNameServerIsRetriedThenModemPowerCycled) {
  if (!with_lan()) GTEST_SKIP() << "no network namespace can be made here";
  modem->write_scene("dns 0");
  start();
  ASSERT_TRUE(wait_until([&] { return log.contains("Net4GModule restart"); }, 540s)) << log.text();
  EXPECT_EQ(count_before("4G module:Cannot connect to internet!", "Net4GModule restart"), 21);
  EXPECT_EQ(count_before("~~~~~has connect to network!", "Net4GModule restart"), 0);
  ASSERT_TRUE(wait_until([&] { return power_writes(1) == 2; }, 30s));
  EXPECT_EQ(power_writes(0), 1);
  EXPECT_EQ(lte_param_get_state(), E_NETWORK_STATE_CONNECTING);
}

// Connected, then the network is lost for 21 checks in a row: the modem is
// power-cycled and connects again.
TEST_F(LteLoopTest, LostRegistrationPowerCyclesAndReconnects) {
  if (!with_lan()) GTEST_SKIP() << "no network namespace can be made here";
  start();
  await_connect();
  modem->write_scene("lose_registration 21");
  ASSERT_TRUE(wait_until([&] { return log.contains("Net4GModule restart"); }, 480s)) << log.text();
  EXPECT_TRUE(wait_until([&] { return power_writes(0) == 1; }, 30s));
  await_connect(2);
  EXPECT_EQ(lte_param_get_state(), E_NETWORK_STATE_CONNECTED);
}

// The identity data are written only when the modem's differ from the
// stored ones.
TEST_F(LteLoopTest, UnchangedIdentityWritesNothing) {
  without_lan();
  write_sim("867160040494931");
  start();
  std::this_thread::sleep_for(1s);
  const auto written = json_time();
  ASSERT_TRUE(wait_until([&] { return modem->count("AT+CNUM") >= 3; }, 120s)) << log.text();
  EXPECT_EQ(json_time(), written);
  EXPECT_STREQ(json().lte.sim.imei, "867160040494931");
}

TEST_F(LteLoopTest, NewImeiIsWrittenOnce) {
  without_lan();
  write_sim("350000000000001");
  start();
  ASSERT_TRUE(wait_until(
      [&] {
        const auto p = camd::test::read_network_json(root);
        return p && std::string(p->lte.sim.imei) == "867160040494931";
      },
      120s))
      << log.text();
  const auto written = json_time();
  const int numbers = modem->count("AT+CNUM");
  ASSERT_TRUE(wait_until([&] { return modem->count("AT+CNUM") >= numbers + 3; }, 120s)) << log.text();
  EXPECT_EQ(json_time(), written);
  EXPECT_STREQ(json().lte.sim.iccid1, "89860319245710372912");
}

}  // namespace
