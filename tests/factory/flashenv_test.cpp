// Boot-loader environment access through the factory tool program of the device
// root: reads give the tool's "key:value" word, writes reach it unchanged.
#include "flashenv.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>

#include "facture_tool.h"
#include "temp_root.h"

namespace {

using camd::test::RootTest;

// Replaces the factory tool of the root by a shell script body.
void fake_tool(const camd::test::TempRoot &root, const std::string &body) {
  root.write("/opt/ipnc/VD_Factory_Tools", "#!/bin/sh\n" + body + "\n");
  chmod(root.host("/opt/ipnc/VD_Factory_Tools").c_str(), 0755);
}

std::string read_env(const char *key, int *result, int size = 64) {
  char out[300];
  std::memset(out, 0, sizeof out);
  *result = vd_api_flashenv_read(key, out, size, 0);
  return out;
}

TEST_F(RootTest, ReadOfMacGivesTheMarkerAndTheAddress) {
  int n = 0;
  std::string text = read_env("mac", &n);
  EXPECT_EQ(text, "mac:00:12:41:00:00:01");
  EXPECT_EQ(n, static_cast<int>(std::strlen("mac:") + std::strlen("00:12:41:00:00:01")));
  EXPECT_STREQ(flashenv_value("mac", text.c_str()), "00:12:41:00:00:01");
}

TEST_F(RootTest, WrittenValuesReachTheToolAsOneUnchangedArgument) {
  const char *values[] = {"it's \"quoted\"", "two  blanks", "$HOME", "a;touch /tmp/pwned", "`id` $(id)", "x\\y"};
  for (const char *v : values) {
    EXPECT_EQ(vd_api_flashenv_write("vuboot", v, 0, 0), 0) << v;
    EXPECT_FALSE(root.exists("/tmp/pwned"));
  }
  // The stand-in logs each argument exactly, quoted for a shell.
  const std::string log = root.read("/var/log/standins.log");
  EXPECT_NE(log.find("VD_Factory_Tools vuboot 'it'\\''s \"quoted\"'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("VD_Factory_Tools vuboot 'two  blanks'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("VD_Factory_Tools vuboot '$HOME'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("VD_Factory_Tools vuboot 'a;touch /tmp/pwned'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("VD_Factory_Tools vuboot '`id` $(id)'\n"), std::string::npos) << log;
  // A write is seen by the next read.
  vd_api_flashenv_write("vuboot", "2024.01", 0, 0);
  int n = 0;
  EXPECT_EQ(read_env("vuboot", &n), "vuboot:2024.01");
  // A key with shell characters is one argument too.
  read_env("a b;c", &n);
  EXPECT_NE(root.read("/var/log/standins.log").find("VD_Factory_Tools 'a b;c'\n"), std::string::npos);
}

TEST_F(RootTest, ToolOutputWithoutTheMarkerGivesNoValue) {
  struct Case {
    const char *name;
    std::string body;
    std::string text;  // what out holds afterwards
  } cases[] = {
      {"prints nothing", "exit 0", ""},
      {"error word", "echo 'Error: variable not found'", "Error:"},
      {"other key", "echo 'vkernel:3.10'", "vkernel:3.10"},
      {"banner before the line", "echo 'VD tools v1'; echo \"$1:7.7\"", "vsquashfs:7.7"},
  };
  for (const auto &c : cases) {
    fake_tool(root, c.body);
    int n = 0;
    std::string text = read_env("vsquashfs", &n);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(n, static_cast<int>(c.text.size())) << c.name;
    const char *value = flashenv_value("vsquashfs", text.c_str());
    if (c.text.rfind("vsquashfs:", 0) == 0) {
      EXPECT_STREQ(value, "7.7") << c.name;
    } else {
      EXPECT_EQ(value, nullptr) << c.name;
    }
  }
}

// A hung tool holds nobody up: after a few seconds it is ended and the read
// fails as a failed read does; a write still answers 0.
TEST_F(RootTest, HungToolIsEndedAndTheCallFails) {
  fake_tool(root, "echo \"$$\" >> \"$CAMD_ROOT/tmp/tool_pids\"; echo \"$1:late\"; exec sleep 120");
  const auto begin = std::chrono::steady_clock::now();
  int n = 0;
  EXPECT_EQ(read_env("mac", &n), "");
  EXPECT_EQ(n, -1);
  EXPECT_EQ(vd_api_flashenv_write("mac", "00:00:00:00:00:02", 0, 0), 0);
  // Far below the tool's own two minutes: neither call waited for it.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(90));
  std::istringstream pids(root.read("/tmp/tool_pids"));
  for (pid_t pid; pids >> pid;) {
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "tool " << pid << " still runs";
  }
}

// What the tool prints is kept up to its first byte that is not printable
// text, so nothing else reaches the parameter files.
TEST_F(RootTest, ReadKeepsOnlyPrintableText) {
  struct Case {
    const char *name;
    const char *printed;  // printf format of the tool's output
    const char *text;
  } cases[] = {
      {"control and high bytes only", "\\001\\377\\376\\n", ""},
      {"value cut at a control byte", "id:QX4410B\\001rest\\n", "id:QX4410B"},
      {"value cut at a high byte", "mac:00:12\\377\\n", "mac:00:12"},
      {"plain text", "vuboot:2013.07\\n", "vuboot:2013.07"},
  };
  for (const auto &c : cases) {
    fake_tool(root, std::string("printf '") + c.printed + "'");
    int n = 0;
    EXPECT_EQ(read_env("id", &n), c.text) << c.name;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << c.name;
  }
}

TEST_F(RootTest, MissingToolFailsTheRead) {
  std::remove(root.host("/opt/ipnc/VD_Factory_Tools").c_str());
  int n = 0;
  std::string text = read_env("mac", &n);
  EXPECT_LT(n, 1);
  EXPECT_EQ(flashenv_value("mac", text.c_str()), nullptr);
  EXPECT_EQ(vd_api_flashenv_write("mac", "00:00:00:00:00:02", 0, 0), 0);
}

TEST_F(RootTest, ReadKeepsWithinTheCallersSize) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  int n = vd_api_flashenv_read("mac", out, sizeof out, 0);
  EXPECT_LT(n, static_cast<int>(sizeof out));
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(n));
}

TEST(FlashEnv, BadArgumentsAndNoTable) {
  char out[16];
  EXPECT_EQ(facture_ToolRead(nullptr, out, sizeof out), -1);
  EXPECT_EQ(facture_ToolRead("mac", nullptr, 16), -1);
  EXPECT_EQ(facture_ToolRead("mac", out, 0), -1);
  const FlashEnvOps *saved = g_pFlashEnvBack;
  g_pFlashEnvBack = nullptr;
  EXPECT_EQ(vd_api_flashenv_read("mac", out, sizeof out, 0), -1);
  EXPECT_EQ(vd_api_flashenv_write("mac", "x", 0, 0), -1);
  g_pFlashEnvBack = saved;
}

TEST(FlashEnv, ValueNeedsTheKeyAndColonAtTheStart) {
  EXPECT_STREQ(flashenv_value("id", "id:ABC"), "ABC");
  EXPECT_STREQ(flashenv_value("id", "id:"), "");
  EXPECT_EQ(flashenv_value("id", "uid:ABC"), nullptr);
  EXPECT_EQ(flashenv_value("id", "idx:ABC"), nullptr);
  EXPECT_EQ(flashenv_value("id", ""), nullptr);
  EXPECT_EQ(flashenv_value("id", nullptr), nullptr);
}

}  // namespace
