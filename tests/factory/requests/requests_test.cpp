// The test requests: what each reads, which slot it runs and the reply it
// writes, item by item.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "facture_ops.h"
#include "facture_requests.h"
#include "fake_bus.h"
#include "network_cmd.h"
#include "reply_items.h"
#include "system_cmd.h"
#include "temp_root.h"

namespace {

using camd::test::FakeBus;
using camd::test::RootTest;
using factory_test::Items;
using factory_test::items_of;
using factory_test::names_of;
using factory_test::value_of;
using Names = std::vector<std::string>;

// What the scripted slots saw and answer.
struct Script {
  int result = 1;              // of every scripted slot
  std::vector<std::string> values;  // the values handed to value slots
  int config_setup_calls = 0;
  int intercom_state = 1;
} g_script;

// Records the value by its length, not up to a NUL, so a test sees exactly which bytes the handler
// passed on. It records on failure too.
int set_slot(TlibSession *, const char *value, int length) {
  g_script.values.emplace_back(value, static_cast<size_t>(length));
  return g_script.result;
}
int plain_slot(TlibSession *) { return g_script.result; }
int text_slot(TlibSession *, char *out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "%s", "txt");
  return g_script.result;
}
int intercom_state(TlibSession *, ProtoMsg *, const char *, int) { return g_script.intercom_state; }
// A reserved argument other than 0 adds 100 instead of 1, so a wrong argument shows up in the
// count that the test compares with 1.
void config_setup(TlibSession *, int reserved) { g_script.config_setup_calls += reserved == 0 ? 1 : 100; }

// Every slot the requests call answers from the script.
TlibOps scripted_ops() {
  // Starts from a copy of the real table: slots not replaced below keep their real functions, and
  // the table behind g_pSetupCallBack stays unchanged for the other tests.
  TlibOps ops = *g_pSetupCallBack;
  for (TlibSetOp TlibOps::*slot : {&TlibOps::OnWriteLineMac, &TlibOps::OnWriteWirelessMac, &TlibOps::OnSetTime,
                                   &TlibOps::OnSetTimeZone, &TlibOps::OnSetLightState, &TlibOps::OnSetNightVision,
                                   &TlibOps::OnSetAPInfo, &TlibOps::OnStartIntercom, &TlibOps::OnSetWifiInfo,
                                   &TlibOps::OnSetDnsName, &TlibOps::facture_WriteId})
    ops.*slot = set_slot;
  for (TlibSessionOp TlibOps::*slot : {&TlibOps::OnIntercom, &TlibOps::OnStartPlayYelp, &TlibOps::OnStopPlayYelp,
                                       &TlibOps::OnFormatTfCard, &TlibOps::OnReset})
    ops.*slot = plain_slot;
  for (TlibGetOp TlibOps::*slot : {&TlibOps::OnGetADCValue, &TlibOps::OnWifiThroughput, &TlibOps::OnGetWifiInfo,
                                   &TlibOps::OnGetDnsName, &TlibOps::OnGetCurTempHum})
    ops.*slot = text_slot;
  ops.OnIntercomState = intercom_state;
  ops.OnConfigSetup = config_setup;
  return ops;
}

// command and items are filled in only when the handler returned 1, that is, when there is a
// reply. Otherwise they stay 0 and empty.
struct Exchange {
  int result = 0;
  int command = 0;
  Items items;
};

// Runs one request through its handler in a receive buffer as the command
// server hands it over.
Exchange run(const TlibOps &ops, int sub_command, const Items &request, const std::string &client = "", int sock = 0) {
  // Request and reply share this buffer: the handler reads the request from it and leaves the
  // reply in the same place, with its length in msg.len. The request has to fit in
  // FACTURE_TLIB_RECV_BUF, as it is copied in whole.
  std::vector<char> buf(FACTURE_TLIB_RECV_BUF);
  const std::string message = factory_test::transfer_request(sub_command, request);
  std::memcpy(buf.data(), message.data(), message.size());
  ProtoMsg msg{buf.data(), 0, FACTURE_TLIB_RECV_BUF};
  TlibSession session{sock, &ops};
  FactureRequestHandler handler = facture_request_find(sub_command);
  // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
  // and the null handler is turned away below.
  EXPECT_NE(handler, nullptr) << sub_command;
  Exchange ex;
  if (handler == nullptr) return ex;
  ex.result = handler(&session, &msg, client.data(), static_cast<int>(client.size()));
  if (ex.result == 1) {
    ex.command = factory_test::command_of(buf.data());
    ex.items = items_of(buf.data(), msg.len);
  }
  return ex;
}

// g_script is shared by all the slots, so each test starts by resetting it. ops is a copy owned by
// the test, which may replace single slots without affecting others.
class Requests : public ::testing::Test {
 protected:
  Requests() { g_script = Script{}; }
  TlibOps ops = scripted_ops();
};

// The numbers that must not be found include 2005, 2009 and 5022, which are the reply codes of
// 2004, 2008 and 5021 and not requests themselves.
TEST(RequestLookup, KnowsTheTwentyEightRequestsAndNothingElse) {
  for (int sub : {2004, 2008, 2010, 2012, 2014, 2016, 2018, 2020, 2998, 3000, 3001, 3003, 3007, 3202,
                  4014, 4016, 4022, 4036, 5008, 5010, 5021, 5029, 5040, 5042, 5045, 5047, 5055, 5063})
    EXPECT_NE(facture_request_find(sub), nullptr) << sub;
  // Pan/tilt moves (10 stops the motor) are the dispatcher's; 9999 is nothing.
  for (int sub : {0, 1, 10, 13, 2005, 2009, 5022, 9999, -2004})
    EXPECT_EQ(facture_request_find(sub), nullptr) << sub;
}

// In each row the reply code is the request number plus one. The extra item in front shows that
// the value is found by name and not by position, and the @ and the space in the value must reach
// the slot unchanged. A slot that fails still gives a reply, with Ret 0.
TEST_F(Requests, AValueRequestHandsItsItemToTheSlotAndAnswersCodeAndRet) {
  const struct {
    int sub;
    const char *item;
    const char *code;
  } cases[] = {
      {2004, "time", "2005"},     {2012, "Night", "2013"},        {2016, "Mac", "2017"},
      {4014, "TimeZone", "4015"}, {5029, "switch", "5030"},       {5040, "dns_name", "5041"},
      {5047, "ApInfo", "5048"},   {5055, "SSID", "5056"},         {5010, "WifiListInfo", "5011"},
  };
  for (const auto &c : cases) {
    for (int result : {1, 0}) {
      // Without a fresh script the values of earlier runs would pile up, and the comparison with a
      // single value below would fail.
      g_script = Script{};
      g_script.result = result;
      const Exchange ex = run(ops, c.sub, {{"other", "x"}, {c.item, "v@l ue"}});
      ASSERT_EQ(ex.result, 1) << c.sub;
      EXPECT_EQ(ex.command, PROTOCOL_REPLYTRANSFER);
      EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "Ret"})) << c.sub;
      EXPECT_EQ(value_of(ex.items, "Command_Param"), c.code);
      EXPECT_EQ(value_of(ex.items, "Ret"), result ? "1" : "0") << c.sub;
      EXPECT_EQ(g_script.values, (std::vector<std::string>{"v@l ue"})) << c.sub;
    }
  }
}

// An empty value counts as a missing one. Result 0 means no reply at all, unlike a failed slot,
// which is answered with Ret 0; the empty values list shows that the slot was not reached.
TEST_F(Requests, AMissingItemGivesNoReplyAndRunsNothing) {
  const struct {
    int sub;
    Items items;
  } cases[] = {
      {2004, {}}, {2004, {{"time", ""}}}, {2010, {}}, {2012, {{"Night", ""}}}, {2016, {}},
      {3000, {}}, {3000, {{"audiodata", ""}}}, {4014, {}}, {5010, {}}, {5029, {{"switch", ""}}},
      {5040, {}}, {5047, {{"ApInfo", ""}}}, {5055, {}},
  };
  for (const auto &c : cases) {
    g_script = Script{};
    EXPECT_EQ(run(ops, c.sub, c.items).result, 0) << c.sub;
    EXPECT_TRUE(g_script.values.empty()) << c.sub;
  }
}

// Each request runs twice, with the slots succeeding and then failing. On failure any data item is
// left out: 3202 answers TaRHValue only on success, and the failed reply is down to the code and
// Ret.
TEST_F(Requests, RequestsWithoutItemsAnswerTheirCodeAndRet) {
  const struct {
    int sub;
    const char *code;
    Names success;  // the items of a successful reply
  } cases[] = {
      {2020, "2021", {"Command_Param", "Ret"}},
      {2998, "2999", {"Command_Param", "Ret"}},
      {3003, "3004", {"Command_Param", "Ret"}},
      {3007, "3008", {"Command_Param", "Ret"}},
      {3202, "3203", {"Command_Param", "TaRHValue", "Ret"}},
      {4022, "4023", {"Command_Param", "Ret"}},
      {5042, "5043", {"Command_Param", "dns_name", "Ret"}},
      {5045, "5046", {"Command_Param", "Ret"}},
      {5008, "5009", {"Command_Param", "Ret", "WifiListInfo"}},  // "Ret" before the list
  };
  for (const auto &c : cases) {
    g_script = Script{};
    Exchange ex = run(ops, c.sub, {});
    ASSERT_EQ(ex.result, 1) << c.sub;
    EXPECT_EQ(names_of(ex.items), c.success) << c.sub;
    EXPECT_EQ(value_of(ex.items, "Command_Param"), c.code) << c.sub;
    EXPECT_EQ(value_of(ex.items, "Ret"), "1") << c.sub;
    g_script.result = 0;
    ex = run(ops, c.sub, {});
    ASSERT_EQ(ex.result, 1) << c.sub;
    EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "Ret"})) << c.sub;
    EXPECT_EQ(value_of(ex.items, "Ret"), "0") << c.sub;
  }
}

// The 40 bytes are cut after the 32nd, which is the letter v (ten digits and 22 letters). The runs
// without a client elsewhere show no Client item.
TEST_F(Requests, ClientIsEchoedFirstWithAtMost32Bytes) {
  const std::string client40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  Exchange ex = run(ops, 3003, {}, client40);
  ASSERT_EQ(ex.result, 1);
  EXPECT_EQ(names_of(ex.items), (Names{"Client", "Command_Param", "Ret"}));
  EXPECT_EQ(value_of(ex.items, "Client"), client40.substr(0, 32));
  // The length is given because a string made from the literal alone would end at the NUL after a.
  ex = run(ops, 3003, {}, std::string("a\0b", 3));
  EXPECT_EQ(value_of(ex.items, "Client"), std::string("a\0b", 3));  // binary bytes as they came
}

// ID wins although ZOLTID stands first in the message, so the choice goes by name and not by
// order. The two have different limits: 300 bytes of ZOLTID reach the slot as 255, and 40 bytes of
// ID as 31. With neither, the slot is not called, yet a reply with Ret 0 goes out.
TEST_F(Requests, WriteIdTakesIdBeforeZoltId) {
  const struct {
    Items items;
    std::vector<std::string> written;
    const char *ret;
  } cases[] = {
      {{{"ZOLTID", "ZZ-1"}, {"ID", "QX0001"}}, {"QX0001"}, "1"},
      {{{"ZOLTID", std::string(300, 'z')}}, {std::string(255, 'z')}, "1"},
      {{{"ID", std::string(40, 'q')}}, {std::string(31, 'q')}, "1"},
      {{{"Mac", "001241000001"}}, {}, "0"},  // no identity at all
  };
  for (const auto &c : cases) {
    g_script = Script{};
    const Exchange ex = run(ops, 2008, c.items);
    ASSERT_EQ(ex.result, 1);
    EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "Ret"}));
    EXPECT_EQ(value_of(ex.items, "Command_Param"), "2009");
    EXPECT_EQ(value_of(ex.items, "Ret"), c.ret);
    EXPECT_EQ(g_script.values, c.written);
  }
}

TEST_F(Requests, IntercomDataAnswersOnlyWhenTheSpeakerTookIt) {
  Exchange ex = run(ops, 3000, {{"audiodata", std::string(640, 'a')}});
  ASSERT_EQ(ex.result, 1);
  EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "RetAudio"}));
  EXPECT_EQ(value_of(ex.items, "Command_Param"), "2997");
  EXPECT_EQ(value_of(ex.items, "RetAudio"), "1");
  g_script.result = 0;  // the speaker refuses: nothing goes back
  EXPECT_EQ(run(ops, 3000, {{"audiodata", std::string(640, 'a')}}).result, 0);
  g_script.intercom_state = 0;
  // The slot result is still 0 from the step above, where it gave no reply. With the intercom
  // state at 0 there is one all the same, so the state decides before the slot result does.
  ex = run(ops, 3000, {{"audiodata", "x"}});
  EXPECT_EQ(value_of(ex.items, "RetAudio"), "audioDisconnect");
  ex = run(ops, 3001, {});
  EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "RetAudio"}));
  EXPECT_EQ(value_of(ex.items, "RetAudio"), "0");
}

// The count is not reset between the runs: it has to be 1 after the success and still 1 after the
// failure, which is itself answered with a reply.
TEST_F(Requests, WifiSettingRunsTheSetUpCallbackOnlyAfterSuccess) {
  EXPECT_EQ(run(ops, 5010, {{"WifiListInfo", "ap@pw"}}).result, 1);
  EXPECT_EQ(g_script.config_setup_calls, 1);
  g_script.result = 0;
  EXPECT_EQ(run(ops, 5010, {{"WifiListInfo", "ap@pw"}}).result, 1);
  EXPECT_EQ(g_script.config_setup_calls, 1);
  // A null callback has to be skipped by the handler, and the request still gets its reply.
  ops.OnConfigSetup = nullptr;  // none registered
  g_script.result = 1;
  EXPECT_EQ(run(ops, 5010, {{"WifiListInfo", "ap@pw"}}).result, 1);
}

// Fills all the room it is given, so the length of the ability item in the reply shows the size of
// the record: 96 bytes of 0xA5. The slot supplies the reply code itself.
int ability_ok(TlibSession *, void *out, int out_size, char *code, int code_size) {
  std::memset(out, 0xA5, static_cast<size_t>(out_size));
  std::snprintf(code, static_cast<size_t>(code_size), "5022");
  return g_script.result;
}

// A failed reply holds Ret alone: the code is left out even though the slot wrote it, which sets
// this request apart from those that keep Command_Param on failure.
TEST_F(Requests, AbilityAnswersTheRecordBeforeItsCode) {
  ops.OnGetAbility = ability_ok;
  Exchange ex = run(ops, 5021, {}, "c1");
  ASSERT_EQ(ex.result, 1);
  EXPECT_EQ(names_of(ex.items), (Names{"Client", "ability", "Command_Param", "Ret"}));
  EXPECT_EQ(value_of(ex.items, "ability"), std::string(96, '\xA5'));
  EXPECT_EQ(value_of(ex.items, "Command_Param"), "5022");
  EXPECT_EQ(value_of(ex.items, "Ret"), "1");
  g_script.result = 0;
  ex = run(ops, 5021, {});
  EXPECT_EQ(names_of(ex.items), (Names{"Ret"}));
  EXPECT_EQ(value_of(ex.items, "Ret"), "0");
}

// Sets just four fields. The WiFi address is eight characters long on purpose, to reach the
// handler's replacement for short addresses.
int device_info(TlibSession *, FactureDeviceInfo *out) {
  std::snprintf(out->name, sizeof out->name, "test_dev_name");
  std::snprintf(out->wifi_mac, sizeof out->wifi_mac, "00124100");
  std::snprintf(out->line_mac, sizeof out->line_mac, "001241000001");
  std::snprintf(out->sim_center2, sizeof out->sim_center2, "2");
  return g_script.result;
}

// The seventeen items stand between Command_Param and Ret, and they appear even where the slot set
// no value. On failure all seventeen are dropped.
TEST_F(Requests, DeviceInfoAnswersTheSeventeenItemsInOrder) {
  ops.OnGetDeviceInfo = device_info;
  Exchange ex = run(ops, 4016, {});
  ASSERT_EQ(ex.result, 1);
  EXPECT_EQ(names_of(ex.items),
            (Names{"Command_Param", "DeviceName", "DeviceUid", "WifiMac", "LineMac", "Fw", "Hw", "DevType",
                   "AllSafety", "LoopVideo", "WDR", "RecordDuration", "imei", "SimNum", "iccid1", "SimCenter1",
                   "iccid2", "SimCenter2", "Ret"}));
  EXPECT_EQ(value_of(ex.items, "WifiMac"), "000000000000");  // shorter than twelve characters
  EXPECT_EQ(value_of(ex.items, "LineMac"), "001241000001");
  EXPECT_EQ(value_of(ex.items, "SimCenter2"), "2");
  g_script.result = 0;
  ex = run(ops, 4016, {});
  EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "Ret"}));
  EXPECT_EQ(value_of(ex.items, "Ret"), "0");
}

FactureTest4GInfo g_uplink;
int uplink(TlibSession *, FactureTest4GInfo *out) {
  *out = g_uplink;
  return g_script.result;
}

// The first number of a row is the module, and the items that follow depend on it. Module 2
// reports Sim, and adds Dial and Signal when its second number is 1 but not when it is 2; module 3
// reports Signal without Sim or Dial; module 1 reports nothing more.
TEST_F(Requests, UplinkTestItemsFollowTheModule) {
  ops.OnTest4G = uplink;
  const struct {
    FactureTest4GInfo info;
    Names names;
  } cases[] = {
      {{2, 1, 3, -70}, {"Command_Param", "Ret", "Module", "Sim", "Dial", "Signal"}},
      {{2, 2, 0, 0}, {"Command_Param", "Ret", "Module", "Sim"}},
      {{3, 0, 0, -55}, {"Command_Param", "Ret", "Module", "Signal"}},
      {{1, 0, 0, 0}, {"Command_Param", "Ret", "Module"}},
  };
  for (const auto &c : cases) {
    g_uplink = c.info;
    const Exchange ex = run(ops, 5063, {});
    EXPECT_EQ(names_of(ex.items), c.names);
    EXPECT_EQ(value_of(ex.items, "Command_Param"), "5064");
    EXPECT_EQ(value_of(ex.items, "Module"), std::to_string(c.info.module));
  }
  // g_uplink still holds the last row, module 1, so there is no Dial item to find.
  EXPECT_EQ(value_of(run(ops, 5063, {}).items, "Dial"), "(none)");
  g_uplink = {2, 1, 3, -70};
  EXPECT_EQ(value_of(run(ops, 5063, {}).items, "Dial"), "3");
  g_script.result = 0;
  EXPECT_EQ(names_of(run(ops, 5063, {}).items), (Names{"Command_Param", "Ret"}));
}

// Requests run against the real operations table and a scripted bus.
class RequestsOnTheDevice : public RootTest {
 protected:
  FakeBus bus;
  // A reference to the real table, not a copy as in Requests, so these tests cover the handler and
  // the operation behind it down to the bus.
  const TlibOps &ops = *g_pSetupCallBack;
};

// The first run comes before the bus has an answer for the storage query, which is how a missing
// card looks here. The registered answer then holds total, used and free in that order, while the
// reply puts FreeSize before UsedSize.
TEST_F(RequestsOnTheDevice, MediaSpaceWithoutACardSaysSo) {
  Exchange ex = run(ops, 4036, {});
  ASSERT_EQ(ex.result, 1);
  EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "ErrorInfo", "Ret"}));
  EXPECT_EQ(value_of(ex.items, "Command_Param"), "4037");
  EXPECT_EQ(value_of(ex.items, "ErrorInfo"), "no sd card!");
  EXPECT_EQ(value_of(ex.items, "Ret"), "0");
  bus.on_get(SDK_CMD_RECORD_STORAGE_INFO_GET, SystemStorageInfo{7580, 1200, 6380});
  ex = run(ops, 4036, {});
  EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "TotalSize", "FreeSize", "UsedSize", "Ret"}));
  EXPECT_EQ(value_of(ex.items, "TotalSize"), "7580");
  EXPECT_EQ(value_of(ex.items, "FreeSize"), "6380");
  EXPECT_EQ(value_of(ex.items, "UsedSize"), "1200");
  EXPECT_EQ(value_of(ex.items, "Ret"), "1");
}

// An address of the wrong length is answered with Ret 0, but neither the bus nor ifconfig may be
// reached. The second run, with twelve digits, proves that both checks would have noticed a call.
TEST_F(RequestsOnTheDevice, WiredMacOfElevenDigitsRunsNothing) {
  std::vector<network_base_info> sets;
  bus.on_set(SDK_CMD_NETWORK_LINE_MAC_SET, &sets);
  Exchange ex = run(ops, 2010, {{"Mac", "00124100000"}});
  ASSERT_EQ(ex.result, 1);
  EXPECT_EQ(value_of(ex.items, "Command_Param"), "2011");
  EXPECT_EQ(value_of(ex.items, "Ret"), "0");
  EXPECT_TRUE(sets.empty());
  EXPECT_EQ(root.read("/var/log/standins.log").find("ifconfig"), std::string::npos);

  ex = run(ops, 2010, {{"Mac", "00124100000A"}});
  EXPECT_EQ(value_of(ex.items, "Ret"), "1");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_NE(root.read("/var/log/standins.log").find("ifconfig eth0 hw ether 00124100000A\n"), std::string::npos);
}

// In the list text @ separates the count, the name and the quality, so an @ inside a name is
// doubled: line@ap becomes line@@ap.
TEST_F(RequestsOnTheDevice, WifiScanListGoesAfterRet) {
  network_wifi_list list{};
  list.ssid_num = 1;
  std::snprintf(list.items[0].ssid, sizeof list.items[0].ssid, "line@ap");
  list.items[0].quality = 77;
  bus.on_get(SDK_CMD_NETWORK_WIFI_LIST_GET, list);
  const Exchange ex = run(ops, 5008, {});
  EXPECT_EQ(names_of(ex.items), (Names{"Command_Param", "Ret", "WifiListInfo"}));
  EXPECT_EQ(value_of(ex.items, "WifiListInfo"), "1@line@@ap@77");
}

}  // namespace
