// The network module on the SDK bus without a live link: the capability
// merge, the command table's refusals, the settings it stores, RESET and the
// callbacks it registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "network_handle.h"
#include "network_test_support.h"

namespace {

using camd::test::NetworkModuleTest;

// This capability leaves the wired and LTE links disabled, which is why tests using it expect
// placeholder addresses for both.
constexpr int kWifiOnly = E_NETWORK_TYPE_WIFI;

// The file stores type 3 with only wlan enabled, and the capability passed to init is type 5 with
// net_tools 0. Every stored enable flag is the opposite of what type 5 gives: lan and lte go from
// 0 to 1 and wlan from 1 to 0, so a flag taken over from the file would show.
TEST_F(NetworkModuleTest, CapabilityWinsOverTheStoredTypeAndEnables) {
  root.write(NETWORK_PARAM_FILE, R"({"type":3,"lan":{"enable":0},"wlan":{"enable":1},"lte":{"enable":0}})");
  ASSERT_EQ(init(5, 0), 0);
  const network_param p = json();
  EXPECT_EQ(p.type, 5);
  EXPECT_EQ(p.lan.enable, 1);
  EXPECT_EQ(p.wlan.enable, 0);
  EXPECT_EQ(p.lte.enable, 1);
  EXPECT_EQ(p.net_tools, 0);
  int32_t type = 0;
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_TYPE_GET, &type), 0);
  EXPECT_EQ(type, 5);
  EXPECT_TRUE(log.contains("s_network_module.param.type ---> 5"));
}

// With the main file, its backup and the factory file all unreadable, init still returns 0. It
// also leaves a main file that parses again and carries the type of the capability.
TEST_F(NetworkModuleTest, BrokenFilesNeverStopInit) {
  for (const char *path : {NETWORK_PARAM_FILE, NETWORK_PARAM_FILE_BCK, NETWORK_PARAM_FILE_DEFAULT})
    root.write(path, "\x01garbage{");
  EXPECT_EQ(init(kWifiOnly), 0);
  EXPECT_EQ(json().type, kWifiOnly);
}

// The reported type is derived from the stored mode and is not the capability: mode 1 gives 0,
// modes 3, 4 and 5 give 2, mode 6 gives 3, and modes 0, 2 and 7 give 1. Each round rewrites the
// file and runs init again, so the mode under test is the one loaded.
TEST_F(NetworkModuleTest, BaseInfoTypeFollowsTheStoredMode) {
  const struct {
    int mode;
    int32_t type;
  } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 1}};
  for (const auto &c : cases) {
    root.write(NETWORK_PARAM_FILE, "{\"wlan\":{\"mode\":" + std::to_string(c.mode) + "}}");
    ASSERT_EQ(init(kWifiOnly), 0);
    network_base_info info{};
    // No case expects -5, so a call that returned 0 without filling in the type would be caught.
    info.type = -5;
    ASSERT_EQ(cmd(SDK_CMD_NETWORK_BASE_INFO_GET, &info), 0);
    EXPECT_EQ(info.type, c.type) << "mode " << c.mode;
    int32_t mode = -1;
    EXPECT_EQ(cmd(SDK_CMD_NETWORK_MODE_GET, &mode), 0);
    EXPECT_EQ(mode, c.mode);
  }
}

// A link that is not enabled reports placeholder texts, in the file and in
// BASE_INFO.
TEST_F(NetworkModuleTest, DisabledLinksShowPlaceholderTexts) {
  ASSERT_EQ(init(kWifiOnly), 0);
  const network_param p = json();
  for (const network_lan_param *l : {&p.lan}) {
    EXPECT_STREQ(l->ip, "0.0.0.0");
    EXPECT_STREQ(l->mac, "ffffffffffff");
    EXPECT_STREQ(l->mask, "0.0.0.0");
  }
  EXPECT_STREQ(p.lte.ip, "0.0.0.0");
  EXPECT_STREQ(p.lte.mac, "ffffffffffff");
  EXPECT_STREQ(p.lte.mask, "0.0.0.0");
  network_base_info info{};
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_BASE_INFO_GET, &info), 0);
  EXPECT_STREQ(info.lan_mac, "ffffffffffff");
  EXPECT_STREQ(info.lte_ip, "0.0.0.0");
}

// The whole saved record is compared, not just the MAC, so a change to any other field fails the
// test. A byte compare works because json() parses over a zeroed record both times, and the new
// 17-character MAC fully covers the 12-character placeholder in the expected copy, leaving no old
// tail behind.
TEST_F(NetworkModuleTest, LineMacSetChangesOnlyTheWiredMac) {
  ASSERT_EQ(init(kWifiOnly), 0);
  network_param want = json();
  network_base_info in{};
  std::strcpy(in.lan_mac, "00:12:41:aa:bb:cc");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_LINE_MAC_SET, &in), 0);
  std::strcpy(want.lan.mac, "00:12:41:aa:bb:cc");
  const network_param got = json();
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << root.read(NETWORK_PARAM_FILE);
}

TEST_F(NetworkModuleTest, SimSwitchSetCopiesTextsNeverTheSimCount) {
  ASSERT_EQ(init(kWifiOnly), 0);
  network_lte_sim_info in{};
  // The stored count is 1, so a 9 copied from the caller would be visible in the checks below.
  in.sim_num = 9;
  in.sim_switch = 0;  // as stored
  std::strcpy(in.operator1, "46002");
  std::strcpy(in.operator2, "46006");
  std::strcpy(in.iccid1, "89860000000000000001");
  std::strcpy(in.cnum1, "13800000000");
  std::strcpy(in.iccid2, "89860000000000000002");
  std::strcpy(in.cnum2, "13900000000");
  std::strcpy(in.imei, "867000000000001");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_LTE_SIM_SWITCH_SET, &in), 0);
  network_lte_sim_info got = json().lte.sim;
  EXPECT_EQ(got.sim_num, 1);
  EXPECT_EQ(got.sim_switch, 0);
  EXPECT_STREQ(got.operator2, "46006");
  EXPECT_STREQ(got.iccid2, "89860000000000000002");
  EXPECT_STREQ(got.imei, "867000000000001");

  // The first call kept the stored switch value and so tested the texts on their own. This one
  // changes only the switch, and the result is read back both through the bus and from the file.
  in.sim_switch = 1;
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_LTE_SIM_SWITCH_SET, &in), 0);
  network_lte_sim_info back{};
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_LTE_SIM_SWITCH_GET, &back), 0);
  EXPECT_EQ(back.sim_switch, 1);
  EXPECT_EQ(back.sim_num, 1);
  EXPECT_STREQ(back.cnum1, "13800000000");
  EXPECT_EQ(json().lte.sim.sim_switch, 1);
}

// Texts without their NUL in a caller's record are cut, never read past.
TEST_F(NetworkModuleTest, StationSettingsAreStoredAndReadBack) {
  ASSERT_EQ(init(kWifiOnly), 0);
  network_wifi_info in{};
  // The array is filled to its last byte and has no terminator. The stored name is expected to be
  // 63 characters long, the last place going to the NUL.
  std::memset(in.ssid, 'S', sizeof in.ssid);
  std::strcpy(in.pwd, "pass word");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STA_WIFIINFO_SET, &in), 0);
  const network_param p = json();
  EXPECT_EQ(std::string(p.wlan.ssid), std::string(63, 'S'));
  EXPECT_STREQ(p.wlan.pwd, "pass word");
  network_wifi_info out{};
  // The station GET is expected to fill in the credentials and leave the address field of the
  // caller's record alone, so the marker text must survive.
  std::strcpy(out.ip, "untouched");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STA_WIFIINFO_GET, &out), 0);
  EXPECT_STREQ(out.ip, "untouched");
  EXPECT_STREQ(out.pwd, "pass word");

  // The access point's address is kept under its own key, apip, so these settings do not share a
  // field with the station's address.
  network_wifi_info ap{};
  std::strcpy(ap.ip, "192.168.20.1");
  std::strcpy(ap.ssid, "cam-ap");
  std::strcpy(ap.pwd, "12345678");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_AP_WIFIINFO_SET, &ap), 0);
  EXPECT_STREQ(json().wlan.apip, "192.168.20.1");
  network_wifi_info ap_out{};
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_AP_WIFIINFO_GET, &ap_out), 0);
  EXPECT_STREQ(ap_out.ssid, "cam-ap");
}

TEST_F(NetworkModuleTest, ResetKeepsTheFactoryFile) {
  // Type 2 differs from the capability given to init. The type check at the end of the test can
  // therefore tell a record kept in memory from one reloaded out of the factory file.
  root.write(NETWORK_PARAM_FILE_DEFAULT, R"({"type":2})");
  ASSERT_EQ(init(kWifiOnly), 0);
  ASSERT_TRUE(root.exists(NETWORK_PARAM_FILE));
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_RESET), 0);
  EXPECT_FALSE(root.exists(NETWORK_PARAM_FILE));
  EXPECT_FALSE(root.exists(NETWORK_PARAM_FILE_BCK));
  EXPECT_EQ(root.read(NETWORK_PARAM_FILE_DEFAULT), R"({"type":2})");
  EXPECT_TRUE(log.contains("network_module_reset"));
  // The record in memory is kept: the next save writes both files from it.
  network_base_info in{};
  std::strcpy(in.lan_mac, "00:12:41:00:00:07");
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_LINE_MAC_SET, &in), 0);
  EXPECT_STREQ(json().lan.mac, "00:12:41:00:00:07");
  EXPECT_EQ(json().type, kWifiOnly);
  EXPECT_TRUE(root.exists(NETWORK_PARAM_FILE_BCK));
}

TEST_F(NetworkModuleTest, RefusalsOfCodesTypesAndRecords) {
  ASSERT_EQ(init(kWifiOnly), 0);
  // These calls go straight to the module's handler; the next line sends two of the same codes
  // over the bus, where they must fail as well.
  for (int code : {0x1FF, 0x208, 0x218, 0x21C, 0x2FF}) EXPECT_EQ(network_cmd_impl(code, nullptr), -1) << code;
  for (int code : {0x208, 0x218}) EXPECT_EQ(SDK_Cmd_Impl(code, nullptr), -1) << "no row for " << code;
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_RESERVED1), -1);
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_RESERVED2), 0);
  // Each of these commands needs a record to read or fill, so a null argument has to come back as
  // -1.
  for (int code : {SDK_CMD_NETWORK_BASE_INFO_GET, SDK_CMD_NETWORK_LINE_MAC_SET, SDK_CMD_NETWORK_TYPE_GET,
                   SDK_CMD_NETWORK_STATE_GET, SDK_CMD_NETWORK_MODE_SET, SDK_CMD_NETWORK_MODE_GET,
                   SDK_CMD_NETWORK_STA_WIFIINFO_SET, SDK_CMD_NETWORK_STA_WIFIINFO_GET, SDK_CMD_NETWORK_AP_WIFIINFO_SET,
                   SDK_CMD_NETWORK_AP_WIFIINFO_GET, SDK_CMD_NETWORK_NET_TOOLS_GET, SDK_CMD_NETWORK_LTE_INFO_GET,
                   SDK_CMD_NETWORK_LTE_SIM_SWITCH_SET, SDK_CMD_NETWORK_LTE_SIM_SWITCH_GET,
                   SDK_CMD_NETWORK_PING_RATE_GET, SDK_CMD_NETWORK_WIFI_LIST_GET, SDK_CMD_NETWORK_WIFI_SIGNAL_GET}) {
    EXPECT_EQ(cmd(code, nullptr), -1) << std::hex << code;
  }
  // 77 is a marker: a refused call must return without writing to the caller's variable.
  int32_t out = 77;
  EXPECT_EQ(network_module_param_get(1, &out), -1);
  EXPECT_EQ(out, 77);
  EXPECT_EQ(network_module_param_set(1, &out), 0);
  // Without a Wi-Fi radio the scan and the signal fail and leave the record.
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_WIFI_SIGNAL_GET, &out), -1);
  EXPECT_EQ(out, 77);
  // A ping count out of 1..1000 is refused before anything is sent.
  for (int32_t count : {0, -1, 1001}) {
    // The host is a valid loopback address, so the count is the only reason for the refusal. The
    // values sit at the edges of the range: 0 and 1001 are the nearest ones outside it.
    network_ping_stat st{};
    st.count = count;
    std::strcpy(st.host, "127.0.0.1");
    EXPECT_EQ(cmd(SDK_CMD_NETWORK_PING_RATE_GET, &st), -1) << count;
  }
  EXPECT_FALSE(log.contains("PING "));
  int32_t tools = -1;
  // The 1 expected here is the default net_tools argument of init(), not something this test
  // stored.
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_NET_TOOLS_GET, &tools), 0);
  EXPECT_EQ(tools, 1);
}

// The counters are shared by the whole process and never set back. A check for an exact number of
// calls therefore needs count_state not to have been registered by an earlier test in the same
// run.
int g_state_calls = 0;
int g_last_state = -1;
void count_state(int state) {
  g_state_calls++;
  g_last_state = state;
}

// Registering reports the current state at once, so the counter reaches 1 without any state
// change. The second attempt with the same function must return -1 and must not call it again.
TEST_F(NetworkModuleTest, SecondRegistrationOfAStateCallbackIsRefused) {
  ASSERT_EQ(init(kWifiOnly), 0);
  void *arg = reinterpret_cast<void *>(&count_state);
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_STATE_CALLBACK_REGISTER, arg), 0);
  EXPECT_EQ(g_state_calls, 1) << "called at once with the current state";
  EXPECT_EQ(cmd(SDK_CMD_NETWORK_STATE_CALLBACK_REGISTER, arg), -1);
  EXPECT_EQ(g_state_calls, 1);
}

// The bodies are empty because the tests only need valid addresses that can be registered and then
// compared in the handle record.
void smart_a(const char *, const char *, int) {}
void mode_a(int) {}

// The smartlink result reads the whole handle record and writes it back: only
// the credentials (on success) and the mode change.
TEST_F(NetworkModuleTest, SmartlinkResultKeepsTheRestOfTheRecord) {
  // The start values are all distinctive, and mode 5 is not the station mode, so both the change
  // of mode and an accidental overwrite of another field can be seen.
  root.write(NETWORK_PARAM_FILE, R"({"wlan":{"mode":5,"ssid":"old","pwd":"oldpw","apip":"192.168.20.1","name":"wl9"}})");
  ASSERT_EQ(init(kWifiOnly), 0);
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_SMARTLINK_CALLBACK_REGISTER, reinterpret_cast<void *>(&smart_a)), 0);
  ASSERT_EQ(cmd(SDK_CMD_NETWORK_STATE_CALLBACK_REGISTER, reinterpret_cast<void *>(&count_state)), 0);
  // The pointer's bytes are copied into the void pointer that network_param_set takes. With one
  // callback of each kind registered, the three table comparisons below have real entries to
  // compare.
  network_mode_cb mode_cb = &mode_a;
  void *mode_arg = nullptr;
  std::memcpy(&mode_arg, &mode_cb, sizeof mode_cb);
  ASSERT_EQ(network_param_set(NETWORK_SET_MODE_CB_ADD, mode_arg, 0), 0);

  network_all_param before{};
  ASSERT_EQ(network_param_get(NETWORK_GET_ALL, &before, nullptr), 0);
  // The failure has to come first. Result -1 must leave "old" and "oldpw" in place while the mode
  // still goes to station; result 0 then replaces both texts. In the opposite order the failed
  // round would find "home" already stored.
  for (int result : {-1, 0}) {
    network_smart_result_callback(result == 0 ? "home" : "", result == 0 ? "secret" : "", result);
    network_all_param after{};
    ASSERT_EQ(network_param_get(NETWORK_GET_ALL, &after, nullptr), 0);
    EXPECT_EQ(after.mode, E_NETWORK_MODE_WIFI_STA);
    EXPECT_STREQ(after.ssid, result == 0 ? "home" : "old");
    EXPECT_STREQ(after.pwd, result == 0 ? "secret" : "oldpw");
    EXPECT_STREQ(after.apip, "192.168.20.1");
    EXPECT_STREQ(after.appwd, before.appwd);
    EXPECT_STREQ(after.wifi_name, "wl9");
    EXPECT_STREQ(after.wired_name, before.wired_name);
    EXPECT_STREQ(after.lte_name, before.lte_name);
    EXPECT_EQ(std::memcmp(after.smartlink, before.smartlink, sizeof after.smartlink), 0);
    EXPECT_EQ(std::memcmp(after.state_cb, before.state_cb, sizeof after.state_cb), 0);
    EXPECT_EQ(std::memcmp(after.mode_cb, before.mode_cb, sizeof after.mode_cb), 0);
    EXPECT_EQ(after.type, before.type);
  }
  EXPECT_TRUE(log.contains("smart_result : home"));
  EXPECT_FALSE(log.contains("secret")) << "the passphrase is never logged";
  EXPECT_TRUE(log.contains("ret ============== -1"));
}

// A smart-config result the station would refuse leaves the saved and the
// handed-down credentials as they were; the camera goes back to its station.
TEST_F(NetworkModuleTest, SmartlinkResultTheStationRefusesKeepsTheWorkingCredentials) {
  // The cases cover a backslash, a double quote and a line break in the passphrase, then a quote
  // in the network name, an empty name and an over-long one.
  const struct {
    const char *ssid;
    const char *psk;
  } cases[] = {
      {"home", "pass\\word"},
      {"home", "pass\"word"},
      {"home", "line\nbreak"},
      {"ho\"me", "secret"},
      {"", "secret"},
      {"0123456789012345678901234567890123456789012345678901234567890123456789", "secret"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ssid);
    // The file is written and loaded anew for each case, so every round starts from mode 5 and the
    // old credentials, whatever the round before did.
    root.write(NETWORK_PARAM_FILE, R"({"wlan":{"mode":5,"ssid":"old","pwd":"oldpw"}})");
    ASSERT_EQ(init(kWifiOnly), 0);
    // The result code is 0, meaning success, so only the texts themselves can cause the refusal.
    network_smart_result_callback(c.ssid, c.psk, 0);
    network_all_param after{};
    ASSERT_EQ(network_param_get(NETWORK_GET_ALL, &after, nullptr), 0);
    EXPECT_EQ(after.mode, E_NETWORK_MODE_WIFI_STA);
    EXPECT_STREQ(after.ssid, "old");
    EXPECT_STREQ(after.pwd, "oldpw");
    const network_param p = json();
    EXPECT_STREQ(p.wlan.ssid, "old");
    EXPECT_STREQ(p.wlan.pwd, "oldpw");
    // The capture spans all the rounds, so this also covers the cases already run.
    EXPECT_FALSE(log.contains("smart_result : ")) << log.text();
  }
  EXPECT_FALSE(log.contains("pass\\word"));
}

// A new uplink whose link is already connected reports no new state: the mode
// change itself brings the stored addresses and the mode into network.json.
TEST_F(NetworkModuleTest, ModeChangeSavesTheModeAndTheAddresses) {
  root.write(NETWORK_PARAM_FILE, R"({"wlan":{"mode":3}})");
  ASSERT_EQ(init(kWifiOnly), 0);
  root.write(NETWORK_PARAM_FILE, R"({"wlan":{"mode":3,"ip":"10.1.2.3"}})");
  // The callback is called directly with no state change around it, so the save can only come from
  // the mode change.
  network_mode_state_callback(E_NETWORK_MODE_WIRED);
  const network_param p = json();
  EXPECT_EQ(p.wlan.mode, E_NETWORK_MODE_WIRED);
  EXPECT_STRNE(p.wlan.ip, "10.1.2.3") << "the live address, not what the file held";
  EXPECT_STREQ(p.lan.ip, "0.0.0.0") << "the wired link is not enabled";
}

}  // namespace
