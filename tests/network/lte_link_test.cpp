// The modem's AT link against the modelled modem: the power lines, the reader
// on the port, each command of the table with its parse rule and conversion,
// and replies that come late, garbled, endless or not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "lte_modem_fixture.h"
#include "thread_names.h"
#include "wait_until.h"

namespace {

using camd::test::LteModemTest;
using camd::test::threads_named;
using camd::test::wait_until;
using namespace std::chrono_literals;

class LteLinkTest : public LteModemTest {};

std::string sim_operator(int *code) {
  char text[32] = "unchanged";
  const int rc = Net4GModuleGetSimStatus(text);
  *code = g_4g_param.operator_code;
  return rc == 0 ? std::string(text) : "failed";
}

TEST_F(LteLinkTest, PowerUpDrivesTheLinesAndCommandsParseTheModemsReplies) {
  without_lan();
  power_up();
  EXPECT_TRUE(log.contains("Init 4G module /dev/ttyUSB1 success!")) << log.text();
  std::vector<std::pair<int, int>> lines;
  for (const auto &w : board.writes()) lines.emplace_back(w.type, w.value);
  const std::vector<std::pair<int, int>> order = {{E_SDK_GPIO_LTE_POWER, 1},
                                                  {E_SDK_GPIO_LTE_RESET, 0},
                                                  {E_SDK_GPIO_LTE_RESET, 1},
                                                  {E_SDK_GPIO_LTE_PWRKEY, 1},
                                                  {E_SDK_GPIO_LTE_PWRKEY, 0}};
  EXPECT_EQ(lines, order);

  // The IMEI is read while the modem still echoes (it follows the echo).
  char text[32] = {};
  ASSERT_EQ(Net4GModuleGetIMEI(text, sizeof text), 0) << log.text();
  EXPECT_STREQ(text, "867160040494931");
  ASSERT_EQ(Net4GModuleGetStatus(), 0);
  ASSERT_EQ(Net4GModuleCancleinfo(), 0);

  struct Case {
    const char *scene;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"csq 31", [] { EXPECT_EQ(Net4GModuleGetSignalQuality(), -51); }},
      {"csq 0", [] { EXPECT_EQ(Net4GModuleGetSignalQuality(), -113); }},
      {"csq 99", [] { EXPECT_EQ(Net4GModuleGetSignalQuality(), -1); }},
      {"csq 150", [] { EXPECT_EQ(Net4GModuleGetSignalQuality(), -66); }},
      {"operator CHN-CT",
       [] {
         int code = 0;
         EXPECT_EQ(sim_operator(&code), "46005");
         EXPECT_EQ(code, 3);
       }},
      {"operator CHINA MOBILE",
       [] {
         int code = 0;
         EXPECT_EQ(sim_operator(&code), "46002");
         EXPECT_EQ(code, 1);
       }},
      {"operator CHN-UNICOM",
       [] {
         int code = 0;
         EXPECT_EQ(sim_operator(&code), "46006");
         EXPECT_EQ(code, 2);
       }},
      {"operator OTHER NET",
       [] {
         int code = 9;
         EXPECT_EQ(sim_operator(&code), "unchanged");
         EXPECT_EQ(code, 0);
       }},
      {"sim 0",
       [] {
         int code = 9;
         EXPECT_EQ(sim_operator(&code), "failed");
         EXPECT_EQ(code, 0);
       }},
      {"iccid 89860319245710372912",
       [] {
         char iccid[32] = {};
         EXPECT_EQ(Net4GModuleGetIccid(iccid, sizeof iccid), 0);
         EXPECT_STREQ(iccid, "89860319245710372912");
       }},
      {"cnum +8613300001111",
       [] {
         char cnum[32] = {};
         EXPECT_EQ(Net4GModuleGetCnum(cnum, sizeof cnum), 0);
         EXPECT_STREQ(cnum, "+8613300001111");
       }},
      {"cell 2B00C1F",
       [] {
         char cell[32] = {};
         EXPECT_EQ(Net4GModuleGetCellInfo(cell, sizeof cell), 0);
         EXPECT_STREQ(cell, "2B00C1F");
       }},
      {"qcsq -60 -90 150 -8",
       [] {
         int rssi = 0, rsrp = 0, sinr = 0, rsrq = 0;
         EXPECT_EQ(Net4GModuleGetLteSignal(&rssi, &rsrp, &sinr, &rsrq), 0);
         EXPECT_EQ((std::vector<int>{rssi, rsrp, sinr, rsrq}), (std::vector<int>{-60, -90, 150, -8}));
       }},
      {"network none",
       [] {
         int rssi = 0, rsrp = 0, sinr = 0, rsrq = 0;
         EXPECT_EQ(Net4GModuleGetLteSignal(&rssi, &rsrp, &sinr, &rsrq), -1);
       }},
      {"network lte",
       [] {
         EXPECT_EQ(Net4GModuleGetNetType(), 0);
         EXPECT_EQ(g_4g_param.net_type, 1);
         EXPECT_EQ(Net4GModuleGetNetStatus(), 1);
       }},
      {"network lte\nregistered 0", [] { EXPECT_EQ(Net4GModuleGetNetStatus(), 2); }},
      {"network wcdma",
       [] {
         EXPECT_EQ(Net4GModuleGetNetType(), 0);
         EXPECT_EQ(g_4g_param.net_type, 2);
         EXPECT_EQ(Net4GModuleGetNetStatus(), 1);
       }},
      {"error AT+QNWINFO", [] { EXPECT_EQ(Net4GModuleGetNetType(), -1); }},
      {"error ATE0", [] { EXPECT_EQ(Net4GModuleCancleinfo(), -1); }},
      {"error AT+QNETDEVCTL=0,1,1", [] { EXPECT_EQ(Net4GModuleHangingUpLTE(), -1); }},
      {"", [] { EXPECT_EQ(Net4GModuleHangingUpLTE(), 0); }},
      // Noise, and more than a reply holds, without a line end: the query
      // fails and the next command gets its own reply.
      {"garble AT+CSQ", [] { EXPECT_EQ(Net4GModuleGetSignalQuality(), -1); }},
      {"flood AT+QCCID",
       [] {
         char iccid[32] = {};
         EXPECT_EQ(Net4GModuleGetIccid(iccid, sizeof iccid), -1);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scene);
    modem->write_scene(c.scene);
    c.check();
    modem->write_scene("");
    EXPECT_EQ(Net4GModuleGetStatus(), 0) << "the command after it";
  }
  EXPECT_EQ(modem->count("AT+CREG?"), 1);
  EXPECT_TRUE(log.contains("Net4GModuleCancleinfo failure!"));
  EXPECT_TRUE(log.contains("Net4GModuleGetNetType is 2"));
}

TEST_F(LteLinkTest, ApnFollowsTheOperatorInTypographicQuotes) {
  without_lan();
  power_up();
  ASSERT_EQ(Net4GModuleCancleinfo(), 0);
  struct Case {
    const char *op;
    const char *command;
  };
  const Case cases[] = {{"CHINA MOBILE", "AT+QICSGP=1,1,\u201cCMNET\u201d"},
                        {"UNICOM", "AT+QICSGP=1,1,\u201cUNINET\u201d"},
                        {"TELECOM", "AT+QICSGP=1,1,\u201cCTNET\u201d"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    modem->write_scene(std::string("operator ") + c.op);
    char text[32] = {};
    ASSERT_EQ(Net4GModuleGetSimStatus(text), 0);
    EXPECT_EQ(Net4GModuleActivateScenes(), 0);
    EXPECT_EQ(modem->count(c.command), 1);
  }
  EXPECT_EQ(std::strlen("AT+QICSGP=1,1,\u201cUNINET\u201d\r"), 27u);
  // An unknown operator sends nothing.
  modem->write_scene("operator OTHER");
  char text[32] = {};
  ASSERT_EQ(Net4GModuleGetSimStatus(text), 0);
  const size_t before = modem->commands().size();
  EXPECT_EQ(Net4GModuleActivateScenes(), 0);
  EXPECT_EQ(modem->commands().size(), before);
}

TEST_F(LteLinkTest, FailingResetLineStopsThePowerUp) {
  without_lan();
  board.refuse(E_SDK_GPIO_LTE_RESET);
  EXPECT_EQ(Net4GModuleUSBInit(), -1);
  EXPECT_TRUE(log.contains("SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_SET Error, ERRCODE: -1")) << log.text();
  EXPECT_EQ(board.writes().size(), 2u) << "power on, then the refused reset";
  EXPECT_EQ(threads_named("4GModule_usb_select"), 0u);
  EXPECT_EQ(Net4GModuleGetStatus(), -1) << "no port";
}

// A reply that comes after its command has timed out, while the next command
// is already on its way, is not that command's reply: the next command gets
// its own, never the stale "OK".
TEST_F(LteLinkTest, LateReplyNeverAnswersTheNextCommand) {
  without_lan();
  power_up();
  ASSERT_EQ(Net4GModuleCancleinfo(), 0);
  struct Case {
    const char *scene;  // the signal query answered about 3 s after its time-out
    std::function<void()> next;
  };
  const Case cases[] = {
      // The late "OK" and the next command's "ERROR" in one delivery.
      {"slow 8000 AT+CSQ\nerror AT", [] { EXPECT_EQ(Net4GModuleGetStatus(), -1) << "the modem answered ERROR"; }},
      // The late "OK" alone first, the next command's own reply after it.
      {"slow 8000 AT+CSQ\nslow 600 AT\nerror AT",
       [] { EXPECT_EQ(Net4GModuleGetStatus(), -1) << "the modem answered ERROR"; }},
      {"slow 8000 AT+CSQ\nslow 600 AT+QNETDEVCTL=0,1,1\nerror AT+QNETDEVCTL=0,1,1",
       [] { EXPECT_EQ(Net4GModuleHangingUpLTE(), -1) << "the modem answered ERROR"; }},
      {"slow 8000 AT+CSQ\nslow 600 AT+QCCID",
       [] {
         char iccid[32] = {};
         EXPECT_EQ(Net4GModuleGetIccid(iccid, sizeof iccid), 0);
         EXPECT_STREQ(iccid, "89860319245710372912");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scene);
    modem->write_scene(c.scene);
    const int replies = modem->replies();
    EXPECT_EQ(Net4GModuleGetSignalQuality(), -1);
    // Sent at once: the late reply is still to come.
    c.next();
    EXPECT_GT(modem->replies(), replies + 1) << "both replies came";
  }
  EXPECT_EQ(log.count("Net4GSendRcvData receive data time out (5s)!"), 4) << log.text();
  modem->write_scene("");
  EXPECT_EQ(Net4GModuleGetStatus(), 0);
}

// The final result line decides: an error at the end fails the command
// whatever came before it.
TEST(LteReplyTest, TheLastFinalLineDecides) {
  const struct {
    const char *reply;
    int result;
  } cases[] = {
      {"\r\nOK\r\n", 1},
      {"AT\r\r\nOK\r\n", 1},
      {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n\r\nERROR\r\n", -1},
      {"\r\nOK\r\n\r\n+CME ERROR: 10\r\n", -1},
      {"\r\nERROR\r\n\r\nOK\r\n", 1},
      {"\r\nNO CARRIER\r\n", -1},
      {"\r\n+CMS ERROR: 500\r\n", -1},
      {"\r\n+CSQ: 20,99\r\n", 0},
      {"\r\nOK", 0},  // no line end yet
      {"\r\nBOOK\r\n", 0},
      {"", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(lte_final_result(c.reply, std::strlen(c.reply)), c.result) << c.reply;
}

// A modem that goes away: commands fail at once, the reader opens the port
// again when it comes back, and power-down does not hang.
TEST_F(LteLinkTest, VanishedModemFailsCommandsUntilItComesBack) {
  without_lan();
  power_up();
  ASSERT_EQ(Net4GModuleGetStatus(), 0);
  modem->unplug();
  EXPECT_TRUE(wait_until([&] { return log.contains("Can't open /dev/ttyUSB1!"); }, 30s)) << log.text();
  EXPECT_TRUE(log.contains("Net4GModuleUSBSelect read data error!"));
  EXPECT_EQ(Net4GModuleGetStatus(), -1);
  modem->plug();
  ASSERT_TRUE(wait_until([] { return g_4g_param.select_ready == 1; }, 30s)) << log.text();
  EXPECT_EQ(Net4GModuleGetStatus(), 0);
  modem->unplug();
  EXPECT_EQ(Net4GModuleUSBUninit(), 0);
  powered_ = false;
  EXPECT_EQ(threads_named("4GModule_usb_select"), 0u);
}

// The data call: "OK" from the modem is not enough, the lease must name the
// modem's name server.
TEST_F(LteLinkTest, DialNeedsTheModemsNameServerInTheLease) {
  if (!with_lan()) GTEST_SKIP() << "no network namespace can be made here";
  power_up();
  ASSERT_EQ(Net4GModuleCancleinfo(), 0);
  modem->write_scene("dns 0");
  EXPECT_EQ(Net4GModuleDialLTE("usb0"), -1);
  EXPECT_TRUE(modem->data_up()) << "the modem answered OK";
  EXPECT_EQ(lan->camera_address("usb0").rfind("192.168.43.", 0), 0u) << "a lease without a name server";
  EXPECT_EQ(Net4GModuleHangingUpLTE(), 0);
  EXPECT_FALSE(modem->data_up());
  EXPECT_EQ(lan->camera_address("usb0"), "");

  modem->write_scene("dns 1");
  EXPECT_EQ(Net4GModuleDialLTE("usb0"), 0) << log.text();
  EXPECT_EQ(lan->camera_address("usb0").rfind("192.168.43.", 0), 0u);
  // The interface name reaches the client as one argument.
  EXPECT_EQ(Net4GModuleDialLTE("usb0; touch /tmp/owned"), -1);
  EXPECT_FALSE(root.exists("/tmp/owned"));
}

}  // namespace
