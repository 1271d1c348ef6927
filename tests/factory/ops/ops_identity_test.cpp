// The login check and the writers of the MAC addresses and the identity.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_bus.h"
#include "flashenv.h"
#include "log_capture.h"
#include "network_cmd.h"
#include "ops_test_support.h"
#include "system_cmd.h"
#include "temp_root.h"

namespace {

using camd::test::FakeBus;
using camd::test::RootTest;
using factory_ops_test::call;
using factory_ops_test::ops;
using factory_ops_test::session;

// Replaces the factory tool of the root by a shell script body.
void fake_tool(const camd::test::TempRoot &root, const std::string &body) {
  // The script always ends in exit 0 unless the body exits itself, so a test makes the tool
  // misbehave through what it prints, not through its exit code.
  root.write("/opt/ipnc/VD_Factory_Tools", "#!/bin/sh\n" + body + "\nexit 0\n");
  // chmod works on the real file system and needs the host path, not the path inside the root. The
  // execute bits let the script be started by its path.
  chmod(root.host("/opt/ipnc/VD_Factory_Tools").c_str(), 0755);
}

// Reads one key of the flash environment. The buffer starts zeroed, so a read that writes nothing
// gives an empty string. The text carries its key in front, which is why the tests expect
// "mac:..." and "id:...".
std::string env(const char *key) {
  char out[256] = {};
  vd_api_flashenv_read(key, out, sizeof out, 0);
  return out;
}

TEST(LoginCheck, AcceptsOnlyTheSettingsBytes) {
  const struct {
    const char *password;
    int length;
    int expected;
  } cases[] = {
      {"kovrin584", 9, 1},
      {"kovrin585", 9, 0},          // nine characters, one wrong
      {"kovrin5840", 10, 0},        // the right password and a tenth character
      {"kovrin58", 8, 0},           // a prefix
      {"kovrin584", 8, 0},          // the length given counts, not the terminator
      {"kovrin584\0xyz", 13, 0},    // bytes after a zero are bytes too
      {nullptr, 0, 0},
      {"", 0, 0},
  };
  // The length comes from the table and not from strlen. That is how one row can give 8 for a
  // longer text and another can count the bytes behind its zero.
  for (const auto &c : cases)
    EXPECT_EQ(ops().facture_LoginCheck(nullptr, nullptr, c.password, c.length), c.expected)
        << (c.password ? c.password : "(null)") << " / " << c.length;
}

// A new setting replaces the old password: the one accepted before is refused from then on.
TEST(LoginCheck, FollowsTheSetting) {
  EXPECT_EQ(facture_login_password_set("line-7-pass"), 0);
  EXPECT_EQ(facture_LoginCheck(nullptr, nullptr, "line-7-pass", 11), 1);
  EXPECT_EQ(facture_LoginCheck(nullptr, nullptr, "kovrin584", 9), 0);
  EXPECT_EQ(facture_login_password_set(""), -1);
  EXPECT_EQ(facture_login_password_set(nullptr), -1);
  // 64 characters are refused as too long, just like the empty and the null setting.
  EXPECT_EQ(facture_login_password_set(std::string(64, 'x').c_str()), -1);
  EXPECT_EQ(facture_LoginCheck(nullptr, nullptr, "line-7-pass", 11), 1);  // refused settings change nothing
}

// Runs the wired MAC writer on a temporary root with a fake bus that records what the network
// module is asked to set.
class WiredMac : public RootTest {
 protected:
  WiredMac() { bus.on_set(SDK_CMD_NETWORK_LINE_MAC_SET, &sets); }
  FakeBus bus;
  // One record for each set command taken, oldest first. The constructor hands its address to the
  // bus.
  std::vector<network_base_info> sets;
};

// One value ends up in two forms: pairs joined by colons in the environment and twelve plain
// digits in the module's record. The case of the digits is kept in both.
TEST_F(WiredMac, TwelveDigitsGoToTheEnvironmentInColonFormAndToTheNetworkModuleAsReceived) {
  EXPECT_EQ(call(ops().OnWriteLineMac, "0a1B2c3D4e5F"), 1);
  EXPECT_EQ(env("mac"), "mac:0a:1B:2c:3D:4e:5F");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_STREQ(sets[0].lan_mac, "0a1B2c3D4e5F");
}

TEST_F(WiredMac, AnythingButTwelveHexDigitsWritesNothing) {
  // The value from before is compared, not an empty one, so the test does not depend on what the
  // root starts with.
  const std::string before = env("mac");
  // Ten digits, twelve characters with two that are not hex, thirteen digits, a colon form,
  // nothing, and twelve characters ending in a semicolon: length and character set are both
  // checked.
  for (const char *mac : {"0a1B2c3D4e", "0a1B2c3D4eZZ", "0a1B2c3D4e5F6", "0a:1B:2c:3D", "", "0a1B2c3D4e5;"}) {
    EXPECT_EQ(call(ops().OnWriteLineMac, mac), 0) << mac;
  }
  EXPECT_EQ(env("mac"), before);
  EXPECT_TRUE(sets.empty());
}

// The scripts print only when given a single argument, which is the read call; a write brings more
// arguments and prints nothing. The first script answers zeros, so the read-back differs and the
// module is not asked. The second answers the right address, so the failure comes from the bus.
TEST_F(WiredMac, FailsWhenTheReadBackDiffersOrTheNetworkModuleRefuses) {
  // A tool that forgets what it was given.
  fake_tool(root, "[ $# -eq 1 ] && echo \"$1:00:00:00:00:00:00\"");
  EXPECT_EQ(call(ops().OnWriteLineMac, "001241000002"), 0);
  EXPECT_TRUE(sets.empty());
  fake_tool(root, "[ $# -eq 1 ] && echo \"$1:00:12:41:00:00:02\"");
  bus.on_result(SDK_CMD_NETWORK_LINE_MAC_SET, -1);
  EXPECT_EQ(call(ops().OnWriteLineMac, "001241000002"), 0);
  // Only the second attempt reached the module, and its refusal was not tried again.
  EXPECT_EQ(bus.count(SDK_CMD_NETWORK_LINE_MAC_SET), 1);
}

TEST_F(RootTest, WirelessMacRunsTheEfuseToolOnlyForTwelveHexDigits) {
  for (const char *mac : {"00124100AB0", "00124100AB0G", "00124100AB0C;reboot", "$(reboot)0000"})
    EXPECT_EQ(call(ops().OnWriteWirelessMac, mac), 0) << mac;
  EXPECT_EQ(root.read("/var/log/standins.log").find("rtwpriv"), std::string::npos);
  EXPECT_EQ(call(ops().OnWriteWirelessMac, "00124100AB0C"), 1);
  // The newline in the expected text proves that nothing follows the address on the command line.
  EXPECT_NE(root.read("/var/log/standins.log").find("rtwpriv ra0 efuse_set mac,00124100AB0C\n"), std::string::npos);
  EXPECT_EQ(root.read("/var/lib/standins/efuse/ra0.mac"), "00124100AB0C\n");
}

// Gives the identity writer a system module whose record is read from device, while the records
// set are only collected and do not change device.
class Identity : public RootTest {
 protected:
  Identity() {
    std::strcpy(device.hardware, "hw-1");
    // The handler copies device when it is called, so it answers with the record as it stands at
    // that moment.
    bus.on(SDK_CMD_SYSTEM_DEVICE_PARAM_GET, [this](void *arg) {
      *static_cast<SystemDeviceInfo *>(arg) = device;
      return 0;
    });
    bus.on_set(SDK_CMD_SYSTEM_DEVICE_PARAM_SET, &sets);
  }
  FakeBus bus;
  SystemDeviceInfo device{};
  std::vector<SystemDeviceInfo> sets;
};

// The writer stores the identity, compares the read-back, then reads the system record, replaces
// its uid and sets it again. A record built from nothing would lose the hardware text.
TEST_F(Identity, IsWrittenReadBackAndGivenToTheSystemModule) {
  EXPECT_EQ(call(ops().facture_WriteId, "QX4410B0000000000777"), 1);
  EXPECT_EQ(env("id"), "id:QX4410B0000000000777");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_STREQ(sets[0].uid, "QX4410B0000000000777");
  EXPECT_STREQ(sets[0].hardware, "hw-1");  // the rest of the record as read
}

TEST_F(Identity, FailsWithoutTouchingTheSystemModuleWhenTheReadBackDiffers) {
  fake_tool(root, "[ $# -eq 1 ] && echo \"$1:SOMETHINGELSE\"");
  EXPECT_EQ(call(ops().facture_WriteId, "QX4410B0000000000777"), 0);
  EXPECT_TRUE(sets.empty());
  // The writer mutex was released: the next write runs.
  fake_tool(root, "[ $# -eq 1 ] && echo \"$1:QX1\"");
  // The tool now prints the very identity that is written, so the read-back matches.
  EXPECT_EQ(call(ops().facture_WriteId, "QX1"), 1);
}

// The text would create a file if a shell expanded it; ${IFS} stands in for a space there. The
// missing file and the unchanged text in the environment show that no shell interpreted it.
TEST_F(Identity, AnIdentityWithShellCharactersReachesTheToolAsOneArgument) {
  EXPECT_EQ(call(ops().facture_WriteId, "QX$(touch${IFS}/tmp/pwned)';`reboot`"), 1);
  EXPECT_FALSE(root.exists("/tmp/pwned"));
  EXPECT_EQ(env("id"), "id:QX$(touch${IFS}/tmp/pwned)';`reboot`");
}

}  // namespace
