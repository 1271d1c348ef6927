// network.json: the load chain over the main file, its backup, the factory
// file and the built-in defaults; every load leaves the main file and its
// backup written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "network_param.h"
#include "network_test_support.h"

namespace {

using camd::test::LogCapture;
using camd::test::RootTest;

// The text stops after a comma with its brace still open, so it does not parse even though a type
// of 1 can be read from it. The default type is 3, so comparing against the defaults also shows
// that nothing was kept from the readable part.
constexpr const char *kBroken = "{\"type\": 1,";

// The record is zeroed before the defaults go in, so bytes that the fill does not touch are equal
// in two such records and whole records can be compared with memcmp.
network_param defaults() {
  network_param p{};
  network_param_default_fill(&p);
  return p;
}

// One starting state of the three files and the outcome expected from it. The check receives the
// record exactly as the load returned it, and log_line only has to be a part of the log, not a
// full line.
struct LoadCase {
  const char *name;
  const char *main;  // nullptr: no such file
  const char *backup;
  const char *factory;
  std::function<void(const network_param &)> check;
  const char *log_line;  // expected among the log lines
};

class NetworkParamLoad : public RootTest, public ::testing::WithParamInterface<LoadCase> {};

// Each case lays down only the files it names, runs one load and checks the record, then reads the
// main file back. The rules that hold for all cases are checked here, and what a single case
// expects is left to its own check.
TEST_P(NetworkParamLoad, TakesTheFirstUsableFileAndWritesBoth) {
  const LoadCase &c = GetParam();
  // The capture must exist before the load runs, because the lines it looks for are logged during
  // network_param_init.
  LogCapture log(root);
  if (c.main) root.write(NETWORK_PARAM_FILE, c.main);
  if (c.backup) root.write(NETWORK_PARAM_FILE_BCK, c.backup);
  if (c.factory) root.write(NETWORK_PARAM_FILE_DEFAULT, c.factory);
  network_param p{};
  ASSERT_EQ(network_param_init(&p), 0);
  c.check(p);
  // The record as loaded is in both files.
  std::optional<network_param> saved = camd::test::read_network_json(root);
  ASSERT_TRUE(saved.has_value());
  // Both records started out zeroed, so equal bytes mean that saving and parsing again lost no
  // field.
  EXPECT_EQ(std::memcmp(&*saved, &p, sizeof p), 0);
  EXPECT_EQ(root.read(NETWORK_PARAM_FILE_BCK), root.read(NETWORK_PARAM_FILE));
  if (c.factory) {
    EXPECT_EQ(root.read(NETWORK_PARAM_FILE_DEFAULT), c.factory) << "the factory file is never written";
  }
  EXPECT_TRUE(log.contains(c.log_line)) << log.text();
}

// The cases follow the order of the chain: main file, backup, factory file, built-in defaults. The
// values in the files differ from the defaults, for example type 1 against 3 and net_tools 0
// against 1, so each check can tell which source supplied a value.
const LoadCase kLoadCases[] = {
    {"Nothing", nullptr, nullptr, nullptr,
     [](const network_param &p) {
       const network_param d = defaults();
       EXPECT_EQ(std::memcmp(&p, &d, sizeof p), 0);
       EXPECT_EQ(p.type, 3);
       EXPECT_STREQ(p.lan.name, "eth0");
       EXPECT_STREQ(p.wlan.apssid, "vd70913642");
       EXPECT_EQ(p.lte.sim.sim_num, 1);
     },
     "config file /mnt/config/json/network.json.default not exist"},
    {"MainWithSomeKeys", R"({"type":1,"lan":{"name":"eth1"}})", nullptr, nullptr,
     [](const network_param &p) {
       EXPECT_EQ(p.type, 1);
       EXPECT_STREQ(p.lan.name, "eth1");
       EXPECT_STREQ(p.lan.mask, "255.255.255.0") << "absent keys keep their defaults";
       EXPECT_EQ(p.net_tools, 1);
     },
     "config file /mnt/config/json/network.json exist"},
    {"BrokenMainGoodBackup", kBroken, R"({"lan":{"name":"eth9"}})", nullptr,
     [](const network_param &p) {
       EXPECT_STREQ(p.lan.name, "eth9");
       EXPECT_STREQ(p.wlan.name, "ra0") << "the backup lies over the defaults set before the main file failed";
     },
     "error json format..."},
    {"MainWithSectionsOfOtherKinds", R"({"lan": 5, "wlan": []})", R"({"lan":{"name":"eth9"}})", nullptr,
     [](const network_param &p) { EXPECT_STREQ(p.lan.name, "eth9") << "such a main file counts as broken"; },
     "error json format..."},
    {"MissingMainGoodBackup", nullptr, R"({"type":1,"net_tools":0})", nullptr,
     [](const network_param &p) {
       EXPECT_EQ(p.type, 1);
       EXPECT_EQ(p.net_tools, 0);
       EXPECT_STREQ(p.lan.name, "eth0") << "what the backup lacks keeps its default";
       EXPECT_STREQ(p.wlan.apssid, "vd70913642");
       EXPECT_EQ(p.lte.sim.sim_num, 1);
     },
     "config file /mnt/config/json/network.json.bck > /mnt/config/json/network.json "},
    {"BrokenBackupNoFactory", nullptr, kBroken, nullptr,
     [](const network_param &p) {
       // The broken backup also contains a type of 1, so equality with the defaults shows that the
       // failed parse left no trace in the record.
       const network_param d = defaults();
       EXPECT_EQ(std::memcmp(&p, &d, sizeof p), 0);
     },
     "exist but broken, /mnt/config/json/network.json.default not exist."},
    {"BrokenBackupGoodFactory", nullptr, kBroken, R"({"net_tools":0,"wlan":{"ssid":"shop"}})",
     [](const network_param &p) {
       EXPECT_EQ(p.net_tools, 0);
       EXPECT_STREQ(p.wlan.ssid, "shop");
       EXPECT_EQ(p.type, 3) << "what the factory file lacks keeps its default";
       EXPECT_STREQ(p.lan.name, "eth0");
     },
     "exist but broken, /mnt/config/json/network.json.default exist."},
    {"OnlyFactory", nullptr, nullptr, R"({"type":4})",
     [](const network_param &p) {
       EXPECT_EQ(p.type, 4);
       EXPECT_STREQ(p.wlan.name, "ra0") << "what the factory file lacks keeps its default";
     },
     "config file /mnt/config/json/network.json.default > /mnt/config/json/network.json "},
    {"BrokenFactory", nullptr, nullptr, kBroken,
     [](const network_param &p) {
       const network_param d = defaults();
       EXPECT_EQ(std::memcmp(&p, &d, sizeof p), 0);
     },
     "error default json format..."},
};

// The case name becomes the last part of the test's name, so names must be unique and consist of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, NetworkParamLoad, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase> &i) { return std::string(i.param.name); });

// The key table lies inside the record, and the file carries the SIM keys in
// the file's own order.
TEST_F(RootTest, NetworkJsonKeysAndTable) {
  EXPECT_EQ(kinfo_table_check(network_param_kinfo), 0);
  network_param p = defaults();
  ASSERT_EQ(network_param_save(&p), 0);
  const std::string text = root.read(NETWORK_PARAM_FILE);
  // Each search starts where the previous key was found, so the loop proves order as well as
  // presence. If "iccid1" stood before "operator1", the search starting at "operator1" would miss
  // it and the test would stop there.
  size_t at = 0;
  for (const char *key : {"\"sim_num\"", "\"sim_switch\"", "\"operator1\"", "\"iccid1\"", "\"cnum1\"",
                          "\"operator2\"", "\"iccid2\"", "\"cnum2\"", "\"imei\""}) {
    const size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in order in " << text;
    at = found;
  }
}

}  // namespace
