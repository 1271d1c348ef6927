// Module bring-up over the SDK bus with fake modules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_modules.h"
#include "sdk_cmd.h"
#include "sdk_start.h"
#include "temp_root.h"
#include "utils_log.h"

namespace {

using Calls = std::vector<std::string>;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// In each code the last digit is the operation (0 init, 1 uninit, 2 start, 3 stop) and the rest is
// the module: 0x000 camera, 0x100 system, 0x200 network, 0x400 alarm, 0x480 facture.
const Calls kAllInits = {"sdk:0x400", "sdk:0x100", "sdk:0x200", "sdk:0x000", "sdk:0x480"};
// Starts do not follow the init order: network and camera start before system, although system is
// initialised before both.
const Calls kAllStarts = {"sdk:0x402", "sdk:0x202", "sdk:0x002", "sdk:0x102", "sdk:0x482"};

Calls concat(const Calls &a, const Calls &b) {
  Calls out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The line of text that holds what ("" when none).
std::string line_with(const std::string &text, const std::string &what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return "";
  // Searching backwards from the match finds the newline that ends the previous line; npos means
  // the match is on the first line.
  const size_t newline = text.rfind('\n', at);
  const size_t begin = newline == std::string::npos ? 0 : newline + 1;
  // On a last line without a newline, find gives npos; npos - begin is still larger than what
  // remains, and substr cuts the count at the end of the text.
  return text.substr(begin, text.find('\n', at) - begin);
}

class BringUp : public camd::test::RootTest {
 protected:
  void SetUp() override {
    // The fakes keep their state in globals, so recorded calls and preset results would otherwise
    // carry over from the previous test.
    fake::reset();
    // Console on, so that the error lines can be checked.
    ASSERT_EQ(utils_log_init("/tmp/bringup.log", 5, 1, 0, 0), 0);
  }
  void TearDown() override { utils_log_uninit(); }

  // Value-initialised, so the fields a test does not set are zero; gtest builds a new fixture, and
  // with it a new record, for each test.
  app_start_param record_{};
};

TEST_F(BringUp, RegistersTheTablesInOrder) {
  EXPECT_EQ(sdk_globle_prerare(), 0);
  // The comparison is with the whole list, so it also shows that registering sends no command: a
  // handler call would add an "sdk:" entry.
  EXPECT_EQ(fake::calls, (Calls{"system_cmd_register", "camera_cmd_register", "network_cmd_register",
                                "alarm_cmd_register", "facture_cmd_register"}));
}

// A failing INIT skips the later INITs while every START is still sent; a
// failing START ends the start phase. hux_ipc_sdk_init returns 0 whatever happens.
TEST_F(BringUp, FailuresEndOnlyTheirPhase) {
  struct Case {
    const char *name;
    // -1 stands for no preset failure; 0 cannot, because it is a real code (camera init, 0x000).
    int failing_code;
    int result;
    Calls sent;
    const char *error_line;  // "" when none
    const char *phase;       // the function the error line names
  };
  // The network row, for example, expects eight commands: alarm, system and network init, where -3
  // ends the phase before camera and facture, then all five starts.
  const Case cases[] = {
      {"all succeed", -1, 0, concat(kAllInits, kAllStarts), "", ""},
      {"network init fails", SDK_CMD_NETWORK_INIT, -3, concat({"sdk:0x400", "sdk:0x100", "sdk:0x200"}, kAllStarts),
       "SDK_Cmd_Impl: SDK_CMD_NETWORK_INIT Error, ERRCODE: -3", "ipc_sdk_module_init"},
      {"alarm init fails", SDK_CMD_ALARM_INIT, -1, concat({"sdk:0x400"}, kAllStarts),
       "SDK_Cmd_Impl: SDK_CMD_ALARM_INIT Error, ERRCODE: -1", "ipc_sdk_module_init"},
      {"system init fails", SDK_CMD_SYSTEM_INIT, -2, concat({"sdk:0x400", "sdk:0x100"}, kAllStarts),
       "SDK_Cmd_Impl: SDK_CMD_SYSTEM_INIT Error, ERRCODE: -2", "ipc_sdk_module_init"},
      {"camera start fails", SDK_CMD_CAMERA_START, -7, concat(kAllInits, {"sdk:0x402", "sdk:0x202", "sdk:0x002"}),
       "SDK_Cmd_Impl: SDK_CMD_CAMERA_START Error, ERRCODE: -7", "ipc_sdk_mudule_start"},
      {"positive results are success", SDK_CMD_CAMERA_INIT, 12, concat(kAllInits, kAllStarts), "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    if (c.failing_code >= 0) fake::set_sdk_result(c.failing_code, c.result);
    CaptureStdout();
    EXPECT_EQ(hux_ipc_sdk_init(&record_), 0);
    std::string out = GetCapturedStdout();
    // Compares bus commands only, since the full list can also hold the names of the registration
    // functions.
    EXPECT_EQ(fake::sdk_calls(), c.sent);
    if (*c.error_line != '\0') {
      // The function name is looked for on the same line as the message, because the output holds
      // other lines that name other functions.
      EXPECT_THAT(line_with(out, c.error_line), HasSubstr(std::string("[") + c.phase + "][")) << out;
    } else {
      EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    }
    EXPECT_NE(out.find("hux_ipc_sdk_init  end"), std::string::npos) << out;
  }
}

// The two phases report failure differently: init hands back the module's own result (-9), while
// start turns -4 into -1 and a positive 3 into 0.
TEST_F(BringUp, PhaseResults) {
  sdk_globle_prerare();
  fake::set_sdk_result(SDK_CMD_NETWORK_INIT, -9);
  EXPECT_EQ(ipc_sdk_module_init(&record_.capset, &record_.dev_info), -9);
  fake::set_sdk_result(SDK_CMD_FACTURE_START, -4);
  EXPECT_EQ(ipc_sdk_mudule_start(), -1);
  // Replaces the -4 preset for the same code. The network init preset remains but has no effect
  // here, as the start phase sends no init.
  fake::set_sdk_result(SDK_CMD_FACTURE_START, 3);
  EXPECT_EQ(ipc_sdk_mudule_start(), 0);
}

TEST_F(BringUp, EachInitGetsItsPartOfTheRecord) {
  sdk_globle_prerare();
  std::strcpy(record_.dev_info.model_id, "QX4410B");
  std::strcpy(record_.dev_info.app_version, "057");
  record_.capset.system_capset.ircut = 1;
  record_.capset.system_capset.log_capset.plog_level = 4;
  record_.capset.system_capset.pir = 1;

  ASSERT_EQ(ipc_sdk_module_init(&record_.capset, &record_.dev_info), 0);
  EXPECT_EQ(fake::last_sdk_arg[SDK_CMD_ALARM_INIT], nullptr);
  EXPECT_EQ(fake::last_sdk_arg[SDK_CMD_FACTURE_INIT], nullptr);
  EXPECT_EQ(fake::last_sdk_arg[SDK_CMD_NETWORK_INIT], &record_.capset.network_capset);
  EXPECT_EQ(fake::last_sdk_arg[SDK_CMD_CAMERA_INIT], &record_.capset.camera_capset);

  // The system module gets its own copy: system capabilities, then identity.
  void *system_arg = fake::last_sdk_arg[SDK_CMD_SYSTEM_INIT];
  // This pointer is only compared, not followed: the fake copied the contents during the call, so
  // the checks below do not depend on how long the argument lives.
  ASSERT_NE(system_arg, nullptr);
  EXPECT_NE(system_arg, static_cast<void *>(&record_.capset.system_capset));
  EXPECT_EQ(std::memcmp(&fake::system_init_copy.system_capset, &record_.capset.system_capset,
                        sizeof(system_capset)),
            0);
  EXPECT_EQ(std::memcmp(&fake::system_init_copy.dev_info, &record_.dev_info, sizeof(app_dev_info)), 0);
  EXPECT_STREQ(fake::system_init_copy.dev_info.model_id, "QX4410B");
}

TEST_F(BringUp, StopAndUninitRunInReverse) {
  sdk_globle_prerare();
  EXPECT_EQ(ipc_sdk_module_exit(), 0);
  // Both phases run the init order backwards, not the start order; reversed starts would put
  // system's 0x103 straight after 0x483.
  EXPECT_EQ(fake::sdk_calls(), (Calls{"sdk:0x483", "sdk:0x003", "sdk:0x203", "sdk:0x103", "sdk:0x403",
                                      "sdk:0x481", "sdk:0x001", "sdk:0x201", "sdk:0x101", "sdk:0x401"}));

  // Clears the recorded calls and presets but not the bus, so the handlers stay registered for the
  // second run.
  fake::reset();
  fake::set_sdk_result(SDK_CMD_NETWORK_STOP, -5);
  fake::set_sdk_result(SDK_CMD_SYSTEM_UNINIT, -6);
  CaptureStdout();
  EXPECT_EQ(ipc_sdk_module_exit(), 0);
  std::string out = GetCapturedStdout();
  // The failing network stop (0x203) keeps 0x103 and 0x403 from being sent, yet uninit still
  // begins at facture; there the failing system uninit (0x101) leaves out alarm's 0x401. The exit
  // result is 0 all the same.
  EXPECT_EQ(fake::sdk_calls(), (Calls{"sdk:0x483", "sdk:0x003", "sdk:0x203", "sdk:0x481", "sdk:0x001",
                                      "sdk:0x201", "sdk:0x101"}));
  EXPECT_THAT(line_with(out, "SDK_Cmd_Impl: SDK_CMD_NETWORK_STOP Error, ERRCODE: -5"),
              HasSubstr("[ipc_sdk_mudule_stop]["))
      << out;
  EXPECT_THAT(line_with(out, "SDK_Cmd_Impl: SDK_CMD_SYSTEM_UNINIT Error, ERRCODE: -6"),
              HasSubstr("[ipc_sdk_module_uninit]["))
      << out;
}

}  // namespace
