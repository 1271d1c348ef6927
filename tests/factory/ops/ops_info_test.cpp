// Device information, identity decomposition, the Wi-Fi scan list and
// settings, the card sizes and the uplink test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera_cmd.h"
#include "facture_module.h"
#include "fake_bus.h"
#include "log_capture.h"
#include "network_cmd.h"
#include "ops_test_support.h"
#include "system_cmd.h"
#include "temp_root.h"

namespace {

using camd::test::FakeBus;
using camd::test::LogCapture;
using camd::test::RootTest;
using factory_ops_test::call;
using factory_ops_test::ops;
using factory_ops_test::session;

// N is deduced from the array, so the bound always fits the field. A text of N or more characters
// is cut to N - 1 and stays terminated.
template <size_t N>
void set(char (&field)[N], const std::string &text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// Makes the facture module answer with this pattern for taking the uid apart; the other parameters
// stay zero.
void answer_pattern(FakeBus &bus, const char *pattern) {
  FactureParam param{};
  set(param.uid_sscanf_param, pattern);
  bus.on_get(SDK_CMD_FACTURE_PARAM_GET, param);
}

// The result tells whether the pattern was applied (0) or the uid was copied instead (-1). The
// output is filled in both cases and holds at most 63 characters and a terminator.
TEST(DecompositionUid, AppliesASingleStringPatternAndFallsBackToTheUid) {
  const std::string long_uid(100, 'Q');
  const struct {
    const char *pattern;
    std::string uid;
    int result;
    std::string out;
  } cases[] = {
      {"%s", "QX4410B0000000000001", 0, "QX4410B0000000000001"},
      {"%s", long_uid, 0, long_uid.substr(0, 63)},         // cut at 63
      {"%200s", long_uid, 0, long_uid.substr(0, 63)},      // a wider width is capped
      {"%8s", "QX4410B0000000000001", 0, "QX4410B0"},
      {"QX%[0-9A-F]", "QX4410B0000000000001", 0, "4410B0000000000001"},
      {"%*[A-Z]%s", "QX4410B", -1, "QX4410B"},              // suppressed conversion: refused
      {"%d", "QX4410B", -1, "QX4410B"},                     // not a string
      {"%s%s", "QX4410B", -1, "QX4410B"},                   // two conversions
      {"%n%s", "QX4410B", -1, "QX4410B"},
      {"AB%s", "QX4410B", -1, "QX4410B"},                   // reads nothing
      {"%[abc", "QX4410B", -1, "QX4410B"},                  // unterminated set
      {"", "QX4410B", -1, "QX4410B"},
  };
  // A fresh bus for each row keeps the pattern of one row from answering in the next.
  for (const auto &c : cases) {
    FakeBus bus;
    answer_pattern(bus, c.pattern);
    char out[64];
    // The buffer starts full of 'z' with no terminator, so the comparison only holds if the
    // function writes its own.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(DecompositionUid(0, c.uid.c_str(), out), c.result) << c.pattern;
    EXPECT_EQ(std::string(out), c.out) << c.pattern;
  }
  FakeBus bus;  // no facture module answers
  char out[64] = {};
  // Without a pattern the uid is still copied, under the same limit of 63 characters.
  EXPECT_EQ(DecompositionUid(0, long_uid.c_str(), out), -1);
  EXPECT_EQ(std::string(out), long_uid.substr(0, 63));
}

// Holds one prepared record per module. A test changes the records it cares about first and then
// calls answer(), which hands them to the bus.
class DeviceInfo : public ::testing::Test {
 protected:
  DeviceInfo() {
    set(device.hardware, "HW_1.0");
    set(device.software, "V2.3.4");
    set(device.uid, "QX4410B0000000000001");
    set(base.lan_mac, "001241000001");
    set(base.wlan_mac, "001241000002");
    set(isp.sensor_name, "sc3335");
    // A number here, but the device information carries it as the text "2".
    sim.sim_num = 2;
    set(sim.imei, "861234567890123");
    set(sim.iccid1, "89860000000000000001");
    set(sim.iccid2, "89860000000000000002");
    set(sim.operator1, "46099");
    set(sim.operator2, "46001");
  }
  // The network type is a set of bits, so a device can be wired and LTE at once. The LTE and SIM
  // answers are registered for every type; whether they are asked for is up to the code under
  // test.
  void answer(int32_t network_type) {
    bus.on_get(SDK_CMD_SYSTEM_DEVICE_PARAM_GET, device);
    bus.on_get(SDK_CMD_NETWORK_BASE_INFO_GET, base);
    bus.on_get(SDK_CMD_CAMERA_ISP_PARAM_GET, isp);
    bus.on_get(SDK_CMD_SYSTEM_ABILITY_PARAM_GET, SystemAbility{});
    bus.on_get(SDK_CMD_NETWORK_TYPE_GET, network_type);
    bus.on_get(SDK_CMD_NETWORK_LTE_INFO_GET, network_lte_info{});
    bus.on_get(SDK_CMD_NETWORK_LTE_SIM_SWITCH_GET, sim);
    // With this pattern QX4410B0000000000001 becomes 4410B0000000000001, so a decomposed uid can
    // be told from a copied one.
    answer_pattern(bus, "QX%s");
  }
  FakeBus bus;
  SystemDeviceInfo device{};
  network_base_info base{};
  camera_isp_param isp{};
  network_lte_sim_info sim{};
};

// Collects one record from several modules: texts of the system, network, camera and SIM records
// land side by side in the information.
TEST_F(DeviceInfo, FillsEveryTextWithTheSimCentresOfAnLteDevice) {
  answer(E_NETWORK_TYPE_WIRED | E_NETWORK_TYPE_LTE);
  FactureDeviceInfo info{};
  ASSERT_EQ(ops().OnGetDeviceInfo(session(), &info), 1);
  EXPECT_STREQ(info.name, "test_dev_name");
  EXPECT_STREQ(info.dev_type, "test_dev_type");
  EXPECT_STREQ(info.uid, "4410B0000000000001");  // decomposed with the facture pattern
  EXPECT_STREQ(info.hw, "HW_1.0");
  // The firmware text is joined from two modules: the system's software version, an underscore and
  // the camera's sensor name.
  EXPECT_STREQ(info.fw, "V2.3.4_sc3335");
  EXPECT_STREQ(info.line_mac, "001241000001");
  EXPECT_STREQ(info.wifi_mac, "001241000002");
  // The ability record answered is all zeros, and these four texts read "0" with it.
  for (const char *t : {info.all_safety, info.loop_video, info.wdr, info.record_duration}) EXPECT_STREQ(t, "0");
  EXPECT_STREQ(info.imei, "861234567890123");
  EXPECT_STREQ(info.sim_num, "2");
  EXPECT_STREQ(info.iccid1, "89860000000000000001");
  EXPECT_STREQ(info.iccid2, "89860000000000000002");
  EXPECT_STREQ(info.sim_center1, "0");  // an operator outside the table
  EXPECT_STREQ(info.sim_center2, "2");
}

// Sixteen F do not start with the pattern's "QX", so nothing could be read from them; the uid
// still arrives whole and the call succeeds.
TEST_F(DeviceInfo, LeavesTheSimTextsEmptyWithoutLteAndCopiesTheUnsetUid) {
  set(device.uid, "FFFFFFFFFFFFFFFF");
  answer(E_NETWORK_TYPE_WIRED | E_NETWORK_TYPE_WIFI);
  FactureDeviceInfo info{};
  ASSERT_EQ(ops().OnGetDeviceInfo(session(), &info), 1);
  EXPECT_STREQ(info.uid, "FFFFFFFFFFFFFFFF");
  for (const char *t : {info.imei, info.sim_num, info.iccid1, info.sim_center1, info.iccid2, info.sim_center2})
    EXPECT_STREQ(t, "");
  // Without the LTE bit the modem is not even asked, although the bus has an answer ready.
  EXPECT_EQ(bus.count(SDK_CMD_NETWORK_LTE_INFO_GET), 0);
}

// The operator code is compared as a whole: "4600" is the start of several listed codes and still
// gives "0", as do an unlisted and an empty one.
TEST_F(DeviceInfo, SimCentreTable) {
  const struct {
    const char *op;
    const char *center;
  } cases[] = {{"46000", "1"}, {"46007", "1"}, {"46001", "2"}, {"46009", "2"}, {"46003", "3"},
               {"46015", "3"}, {"46008", "0"}, {"", "0"},      {"4600", "0"}};
  for (const auto &c : cases) {
    set(sim.operator1, c.op);
    answer(E_NETWORK_TYPE_LTE);
    FactureDeviceInfo info{};
    ASSERT_EQ(ops().OnGetDeviceInfo(session(), &info), 1);
    EXPECT_STREQ(info.sim_center1, c.center) << c.op;
  }
}

// One module at a time refuses while the others answer, so each of the four is shown to be needed
// on its own. Type 0 keeps the modem out of it.
TEST_F(DeviceInfo, FailsWhenAModuleDoesNotAnswer) {
  for (int code : {SDK_CMD_SYSTEM_DEVICE_PARAM_GET, SDK_CMD_NETWORK_BASE_INFO_GET, SDK_CMD_CAMERA_ISP_PARAM_GET,
                   SDK_CMD_SYSTEM_ABILITY_PARAM_GET}) {
    answer(0);
    bus.on_result(code, -1);
    FactureDeviceInfo info{};
    EXPECT_EQ(ops().OnGetDeviceInfo(session(), &info), 0) << code;
  }
  // A null output is refused with the same 0.
  EXPECT_EQ(ops().OnGetDeviceInfo(session(), nullptr), 0);
}

// Builds one access point of a scan; an SSID longer than the field is cut by set().
network_wifi_list_item ap(const std::string &ssid, int quality) {
  network_wifi_list_item item{};
  set(item.ssid, ssid);
  item.quality = quality;
  return item;
}

// After the count, each entry is "@", the SSID, "@" and the quality. Only the first at sign inside
// an SSID is doubled: "caf@e@bar" becomes "caf@@e@bar". An empty SSID leaves two at signs in a
// row, as in "@@5".
TEST(WifiScanList, ListsCountThenSsidAndQualityWithTheFirstAtDoubled) {
  FakeBus bus;
  network_wifi_list list{};
  list.ssid_num = 3;
  list.items[0] = ap("home", 80);
  list.items[1] = ap("caf@e@bar", 45);
  list.items[2] = ap("", 5);
  bus.on_get(SDK_CMD_NETWORK_WIFI_LIST_GET, list);
  char out[1024] = {};
  ASSERT_EQ(ops().OnGetWifiInfo(session(), out, sizeof out), 1);
  EXPECT_STREQ(out, "3@home@80@caf@@e@bar@45@@5");
}

TEST(WifiScanList, StopsBeforeAnEntryThatWouldPassTheTextLimit) {
  FakeBus bus;
  network_wifi_list list{};
  list.ssid_num = NETWORK_WIFI_LIST_MAX;
  // Every SSID is as long as the field allows, and the first is made of 'a', which the expected
  // entry below relies on.
  for (int i = 0; i < NETWORK_WIFI_LIST_MAX; i++) list.items[i] = ap(std::string(65, static_cast<char>('a' + i % 26)), 99);
  bus.on_get(SDK_CMD_NETWORK_WIFI_LIST_GET, list);
  char out[1024] = {};
  ASSERT_EQ(ops().OnGetWifiInfo(session(), out, sizeof out), 1);
  const std::string text = out;
  const std::string entry = "@" + std::string(63, 'a') + "@99";  // 63 characters of each SSID
  // The count in front stays the number found, 30, although fewer entries fit behind it.
  EXPECT_EQ(text.substr(0, 2 + entry.size()), "30" + entry);
  EXPECT_LE(text.size(), 1023u);
  // An entry is 1 + 63 + 1 + 2 = 67 characters. Fifteen of them and the count make 1007; a
  // sixteenth would make 1074 and pass the limit of 1023.
  EXPECT_EQ(text.size(), 2 + 15 * entry.size());  // whole entries only
}

// An empty scan counts as a failure, just like a module that does not answer.
TEST(WifiScanList, FailsWithoutAccessPointsOrAnswer) {
  FakeBus bus;
  bus.on_get(SDK_CMD_NETWORK_WIFI_LIST_GET, network_wifi_list{});
  char out[1024] = {};
  EXPECT_EQ(ops().OnGetWifiInfo(session(), out, sizeof out), 0);
  bus.on_result(SDK_CMD_NETWORK_WIFI_LIST_GET, -1);
  EXPECT_EQ(ops().OnGetWifiInfo(session(), out, sizeof out), 0);
}

// A network module with a memory: what is set is what the next read returns. This lets a test see
// whether a second, equal request is recognised as no change.
class WifiSettings : public RootTest {
 protected:
  WifiSettings() {
    set(current.ssid, "old");
    set(current.pwd, "oldpass");
    bus.on(SDK_CMD_NETWORK_STA_WIFIINFO_GET, [this](void *arg) {
      *static_cast<network_wifi_info *>(arg) = current;
      return 0;
    });
    // Stores the record and counts the call, so the tests can check the content and the number of
    // writes.
    bus.on(SDK_CMD_NETWORK_STA_WIFIINFO_SET, [this](void *arg) {
      current = *static_cast<network_wifi_info *>(arg);
      sets++;
      return 0;
    });
  }
  FakeBus bus;
  network_wifi_info current{};
  int sets = 0;
};

// In the SSID a doubled at sign stands for one, and the first single one ends it. In the password
// doubled ones also become one, and further single ones are dropped: "a@p@@w@x" gives "a" and
// "p@wx". Either part may be empty, and each is cut to 31 characters.
TEST_F(WifiSettings, SplitsSsidAndPasswordAtTheFirstSingleAt) {
  const struct {
    const char *value;
    const char *ssid;
    const char *pwd;
  } cases[] = {
      {"my@@net@secret", "my@net", "secret"},
      {"plainnet", "plainnet", ""},
      {"a@p@@w@x", "a", "p@wx"},
      {"lab@", "lab", ""},
      {"@pw", "", "pw"},
      {"0123456789012345678901234567890123@0123456789012345678901234567890123", "0123456789012345678901234567890",
       "0123456789012345678901234567890"},  // 31 characters each
  };
  // The rows share one stored record, and each differs from the row before, so each has to be
  // written.
  for (const auto &c : cases) {
    EXPECT_EQ(call(ops().OnSetWifiInfo, c.value), 1) << c.value;
    EXPECT_STREQ(current.ssid, c.ssid) << c.value;
    EXPECT_STREQ(current.pwd, c.pwd) << c.value;
  }
}

// The first request differs from the stored network and is written; the second equals it and is
// answered with 1 without a write. The SSID may appear in the log.
TEST_F(WifiSettings, SetsOnlyWhatChangedAndNeverLogsThePassword) {
  LogCapture log(root);
  EXPECT_EQ(call(ops().OnSetWifiInfo, "line-ap@Sup3rSecret!"), 1);
  EXPECT_EQ(call(ops().OnSetWifiInfo, "line-ap@Sup3rSecret!"), 1);
  EXPECT_EQ(sets, 1);
  EXPECT_TRUE(log.contains("line-ap"));
  EXPECT_FALSE(log.contains("Sup3rSecret")) << log.text();
  // The old password is looked for too, because the stored record is read for the comparison and
  // could be logged along with it.
  EXPECT_FALSE(log.contains("oldpass")) << log.text();
}

// This slot takes a terminated text without a length. It answers 1 as soon as there is something
// before the separator, whatever follows it.
TEST(CheckWifiInfo, ReadsSomethingOnlyWhenThereIsAnSsidPart) {
  EXPECT_EQ(ops().OnCheckWifiInfo(session(), "net@@pw"), 1);
  EXPECT_EQ(ops().OnCheckWifiInfo(session(), std::string(100, 'x').c_str()), 1);  // fields stay bounded
  EXPECT_EQ(ops().OnCheckWifiInfo(session(), "@pw"), 0);
  EXPECT_EQ(ops().OnCheckWifiInfo(session(), ""), 0);
}

// The three numbers are separate terminated texts at offsets 0, 15 and 30 of one buffer. The
// record's second and third figures change places: 6380 is written at 15 and 1200 at 30.
TEST(TfCardSpace, WritesThreeFieldsAndFailsWithoutACard) {
  FakeBus bus;
  bus.on_get(SDK_CMD_RECORD_STORAGE_INFO_GET, SystemStorageInfo{(1ull << 32) + 7580, 1200, 6380});
  char out[FACTURE_TF_SPACE_TEXT] = {};
  ASSERT_EQ(ops().OnLookTfCardSpace(session(), out), 1);
  // The first size is 4294967296 + 7580, and only the remainder below 2 to the power of 32 is
  // shown.
  EXPECT_STREQ(out, "7580");  // low 32 bits
  EXPECT_STREQ(out + 15, "6380");
  EXPECT_STREQ(out + 30, "1200");
  bus.on_result(SDK_CMD_RECORD_STORAGE_INFO_GET, -1);
  EXPECT_EQ(ops().OnLookTfCardSpace(session(), out), 0);
}

// Takes the values in the order the table rows list them: SIM, module, dial, signal.
network_lte_info lte(int32_t sim_state, int32_t module_state, int32_t dial_state, int32_t signal) {
  network_lte_info info{};
  info.sim_state = sim_state;
  info.module_state = module_state;
  info.dial_state = dial_state;
  info.signal = signal;
  return info;
}

// In Wi-Fi station mode the module is reported as 3 with the Wi-Fi signal. In the other modes the
// modem decides: the SIM state shows only with module state 2, and dial and signal only with SIM
// state 1 as well. Dial states 2 and 3 change places in the report.
TEST(Test4G, ReportsTheUplinkByModeAndModemState) {
  const struct {
    int32_t mode;
    network_lte_info lte;
    FactureTest4GInfo expected;
  } cases[] = {
      {E_NETWORK_MODE_WIFI_STA, lte(0, 0, 0, 0), {3, 0, 0, -55}},
      {E_NETWORK_MODE_LTE, lte(1, 2, 0, -70), {2, 1, 0, -70}},
      {E_NETWORK_MODE_LTE, lte(1, 2, 1, -71), {2, 1, 1, -71}},
      {E_NETWORK_MODE_LTE, lte(1, 2, 2, -72), {2, 1, 3, -72}},
      {E_NETWORK_MODE_LTE, lte(1, 2, 3, -73), {2, 1, 2, -73}},
      {E_NETWORK_MODE_LTE, lte(2, 2, 1, -74), {2, 2, 0, 0}},
      {E_NETWORK_MODE_WIRED, lte(0, 2, 1, -75), {2, 0, 0, 0}},
      {E_NETWORK_MODE_LTE, lte(1, 1, 1, -76), {1, 0, 0, 0}},
      {E_NETWORK_MODE_LTE, lte(1, 0, 1, -77), {0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    FakeBus bus;
    bus.on_get(SDK_CMD_NETWORK_MODE_GET, c.mode);
    // The Wi-Fi signal is on offer in every row, so a row that took it in the wrong mode would
    // show -55.
    bus.on_get(SDK_CMD_NETWORK_WIFI_SIGNAL_GET, int32_t{-55});
    bus.on_get(SDK_CMD_NETWORK_LTE_INFO_GET, c.lte);
    FactureTest4GInfo out{};
    ASSERT_EQ(ops().OnTest4G(session(), &out), 1);
    EXPECT_EQ(out.module, c.expected.module) << c.mode << "/" << c.lte.module_state;
    EXPECT_EQ(out.sim, c.expected.sim) << c.mode << "/" << c.lte.sim_state;
    EXPECT_EQ(out.dial, c.expected.dial) << c.lte.dial_state;
    EXPECT_EQ(out.signal, c.expected.signal);
  }
  // With nothing answering the call fails instead of reporting zeros.
  FakeBus bus;  // no mode, no modem answer
  FactureTest4GInfo out{};
  EXPECT_EQ(ops().OnTest4G(session(), &out), 0);
}

TEST(Ability, CopiesTheRecordAndTheReplyCode) {
  FakeBus bus;
  SystemAbility ability{};
  ability.c_device_type = 9;
  ability.c_light_flag = 1;
  bus.on_get(SDK_CMD_SYSTEM_ABILITY_PARAM_GET, ability);
  unsigned char out[96];
  char code[8] = {};
  ASSERT_EQ(ops().OnGetAbility(session(), out, sizeof out, code, sizeof code), 1);
  // The comparison covers all bytes of the structure: the record is passed on in its raw form, not
  // as text.
  EXPECT_EQ(std::memcmp(out, &ability, sizeof ability), 0);
  EXPECT_STREQ(code, "5022");
  // One byte less than the 96 that were enough above is refused, so no partial record is given
  // out.
  EXPECT_EQ(ops().OnGetAbility(session(), out, 95, code, sizeof code), 0);  // no room
}

}  // namespace
