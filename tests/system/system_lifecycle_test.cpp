// INIT, START, STOP and UNINIT of the system module, the capability sync, the
// TF-upgrade check, RESET and REBOOT.
#include <climits>
#include <filesystem>

#include "flashenv.h"
#include "system_module_fixture.h"
#include "utils_log.h"

namespace {

// Cuts each recorded call at its first opening bracket, so watchdog_handle_init(5) becomes
// watchdog_handle_init. An entry without a bracket stays whole, because find then gives npos.
std::vector<std::string> without_args(const std::vector<std::string> &calls) {
  std::vector<std::string> out;
  for (const auto &c : calls) out.push_back(c.substr(0, c.find('(')));
  return out;
}

TEST_F(SystemModuleTest, InitHandsEachServiceItsSectionAndStartsTheLogger) {
  // This line has to stay ahead of init: without an open logger a print is refused with -1, while
  // the same call after init gives 0.
  EXPECT_EQ(utils_log_print(LOG_LEVEL_ERROR, "before"), -1);
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(without_args(fake().calls),
            (std::vector<std::string>{"ntp_handle_init", "btn_handle_init", "ircut_handle_init", "ptz_handle_init",
                                      "watchdog_handle_init", "tfcard_handle_init", "pir_handle_init"}));
  EXPECT_TRUE(fake().called("watchdog_handle_init(5)"));
  EXPECT_EQ(fake().tfcard_path, "/opt/httpServer/lighttpd/htdocs/sd");
  EXPECT_EQ(fake().ntp_conf->ntp.port, 123);
  EXPECT_EQ(fake().ptz_param->h_total_step, 1564u);
  EXPECT_EQ(fake().ircut_param->day_critical, 210u);
  EXPECT_NE(fake().ptz_save, nullptr);
  EXPECT_EQ(utils_log_print(LOG_LEVEL_ERROR, "[%s][%04d]after", "t", 1), 0);
  EXPECT_NE(root.read("/tmp/system.log").find("ERROR [t][0001]after"), std::string::npos);
}

// ability_ex follows the board; a feature's enable follows only when its
// capability changed.
TEST_F(SystemModuleTest, CapabilitySync) {
  // No system.json exists yet, so a capability of 1 counts as a change and switches the feature
  // on, while pan/tilt, which this board lacks, stays at 0.
  ASSERT_EQ(init(), 0);  // fresh: ircut, button, wdg and pir on
  EXPECT_EQ(fake().ircut_param->enable, 1u);
  EXPECT_EQ(fake().ptz_param->enable, 0u);
  std::string json = root.read("/mnt/config/json/system.json");
  EXPECT_NE(json.find("\"ability_ex\":\t{\n\t\t\"button\":\t1,\n\t\t\"ircut\":\t1,\n\t\t\"ptz\":\t0"), std::string::npos)
      << json;

  // The user turned the IR-cut service off; the board did not change.
  root.write("/mnt/config/json/system.json",
             R"({"ircut":{"enable":0},"ability_ex":{"button":1,"ircut":1,"ptz":0,"ntp":0,"temp":0,"tfcard":0,)"
             R"("wdg":1,"pir":1},"button":{"enable":1},"wdg":{"enable":1},"pir":{"enable":1}})");
  // The ability_ex in the file now equals what init_arg passes, so nothing counts as changed and
  // the user's 0 for the IR-cut has to survive.
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(fake().ircut_param->enable, 0u);

  // A board that gains pan/tilt gets it enabled, and the record is saved.
  SystemInitArg arg = init_arg();
  arg.system_capset.ptz = 1;
  // With the old backup gone, the text read below can only come from this init.
  std::filesystem::remove(root.host("/mnt/config/json/system.json.bck"));
  ASSERT_EQ(init(arg), 0);
  EXPECT_EQ(fake().ptz_param->enable, 1u);
  EXPECT_EQ(fake().ircut_param->enable, 0u);
  json = root.read("/mnt/config/json/system.json.bck");
  // The name ptz is also the key of a section, but there a brace follows the tab, so this text
  // matches only the capability record.
  EXPECT_NE(json.find("\"ptz\":\t1"), std::string::npos) << json;
}

TEST_F(SystemModuleTest, StartRunsTheEnabledServicesInOrder) {
  SystemInitArg arg = init_arg();
  auto &c = arg.system_capset;
  c.ptz = c.ntp = c.ircut = c.button = c.temp = c.wdg = c.tfcard = c.pir = 1;
  ASSERT_EQ(init(arg), 0);
  fake().calls.clear();
  // The fake reports a finished self check at the third poll, so START has to stop asking right
  // then.
  fake().self_check_after = 3;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_START), 0);
  EXPECT_EQ(without_args(fake().calls),
            (std::vector<std::string>{"ntp_handle_start", "btn_handle_start", "watchdog_handle_start",
                                      "ptz_handle_start", "ptz_handle_cmd_set", "ircut_handle_start",
                                      "tfcard_handle_start", "pir_handle_start"}));
  EXPECT_TRUE(fake().called("ptz_handle_cmd_set(0,1,0,0,0,0,0,0,0)"));
  EXPECT_EQ(fake().self_check_polls, 3);  // START waited for the self check

  fake().calls.clear();
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_STOP), 0);
  EXPECT_EQ(fake().calls,
            (std::vector<std::string>{"pir_handle_stop", "tfcard_handle_stop", "ircut_handle_stop", "ptz_handle_stop",
                                      "watchdog_handle_stop", "btn_handle_stop", "ntp_handle_stop"}));
  fake().calls.clear();
  // UNINIT after STOP has its own order, not the mirror of START: the watchdog goes before
  // pan/tilt. The TF card and watchdog services get a second stop instead of an uninit.
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_UNINIT), 0);
  EXPECT_EQ(fake().calls,
            (std::vector<std::string>{"pir_handle_uninit", "tfcard_handle_stop", "watchdog_handle_stop",
                                      "ptz_handle_uninit", "ircut_handle_uninit", "btn_handle_uninit",
                                      "ntp_handle_uninit"}));
  // The logger is closed again by UNINIT, so printing gives the same -1 as before init.
  EXPECT_EQ(utils_log_print(LOG_LEVEL_ERROR, "after"), -1);
}

// A self check that never ends holds START only for a bounded time: the
// services after pan/tilt start all the same.
TEST_F(SystemModuleTest, StartGoesOnWithoutAFinishedSelfCheck) {
  SystemInitArg arg = init_arg();
  arg.system_capset.ptz = 1;
  ASSERT_EQ(init(arg), 0);
  fake().calls.clear();
  // A count no wait can reach, so the self check stays unfinished however often START polls.
  fake().self_check_after = INT_MAX;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_START), 0);
  EXPECT_GE(fake().self_check_polls, 600);  // a minute of polls every 100 ms
  EXPECT_TRUE(fake().called("ircut_handle_start"));
  EXPECT_NE(root.read("/tmp/system.log").find("]ptz self check not done after 60000 ms, starting without it"),
            std::string::npos);
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_STOP), 0);
}

// A service starts only when both its ability and its enable are exactly 1.
TEST_F(SystemModuleTest, StartGate) {
  // The pir ability in the file is 1 in each row, the same as the board's, so init leaves the
  // enable as written. The row with 2 shows that a non-zero enable is not enough.
  struct Case {
    const char *json;
    bool starts;
  } cases[] = {
      {R"({"ability_ex":{"pir":1},"pir":{"enable":1}})", true},
      {R"({"ability_ex":{"pir":1},"pir":{"enable":2}})", false},
      {R"({"ability_ex":{"pir":1},"pir":{"enable":0}})", false},
  };
  for (const auto &c : cases) {
    root.write("/mnt/config/json/system.json", c.json);
    ASSERT_EQ(init(), 0);
    fake().calls.clear();
    ASSERT_EQ(cmd(SDK_CMD_SYSTEM_START), 0);
    EXPECT_EQ(fake().called("pir_handle_start"), c.starts) << c.json;
  }
  // Capability 2 is taken over as it is, and does not start the service either.
  SystemInitArg arg = init_arg();
  // The last row left ability 1 on record, so 2 is a change and enable follows it, replacing that
  // row's 0.
  arg.system_capset.pir = 2;
  ASSERT_EQ(init(arg), 0);
  fake().calls.clear();
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_START), 0);
  EXPECT_FALSE(fake().called("pir_handle_start"));
}

// The upgrade sound plays once for each new "sdupdatever".
TEST_F(SystemModuleTest, TfUpgradeCheck) {
  constexpr const char *kFlag = "/mnt/config/tf_upgrade_flag";
  const std::string push = "0x28 /opt/ipnc/aac/tf_upgrade.aac";
  ASSERT_EQ(init(), 0);
  struct Case {
    const char *name;
    const char *env;   // nullptr: variable not set
    const char *flag;  // nullptr: no flag file
    bool plays;
    const char *flag_after;
  } cases[] = {
      {"no version in the environment", nullptr, nullptr, false, nullptr},
      {"first version", "v2", nullptr, true, "v2"},
      {"same version", "v2", "v2", false, "v2"},
      {"new version", "v3", "v2", true, "v3"},
      {"empty flag file", "v3", "", true, "v3"},
  };
  // The variable stays set from one row to the next, because only the flag file is removed. The
  // row without a version therefore has to come first.
  for (const auto &c : cases) {
    std::filesystem::remove(root.host(kFlag));
    if (c.flag) root.write(kFlag, c.flag);
    if (c.env) {
      ASSERT_EQ(vd_api_flashenv_write("sdupdatever", c.env, 0, 0), 0);
    }
    peer_calls().clear();
    ASSERT_EQ(cmd(SDK_CMD_SYSTEM_START), 0) << c.name;
    EXPECT_EQ(peer_calls() == std::vector<std::string>{push}, c.plays) << c.name;
    if (c.flag_after) {
      EXPECT_EQ(root.read(kFlag), c.flag_after) << c.name;
    } else {
      EXPECT_FALSE(root.exists(kFlag)) << c.name;
    }
  }
}

TEST_F(SystemModuleTest, TfUpgradeCheckTakesOnlyTheMarkedLineAsTheVersion) {
  ASSERT_EQ(init(), 0);
  // The tool answers with an error word in place of the sdupdatever: marker, so START must see no
  // version: no sound and no flag.
  root.write("/opt/ipnc/VD_Factory_Tools", "#!/bin/sh\necho 'Error:'\n");
  std::filesystem::permissions(root.host("/opt/ipnc/VD_Factory_Tools"), std::filesystem::perms::owner_all);
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_START), 0);
  EXPECT_TRUE(peer_calls().empty());
  EXPECT_FALSE(root.exists("/mnt/config/tf_upgrade_flag"));
  // A failing sound push does not fail START; the flag is still written.
  ASSERT_EQ(vd_api_flashenv_write("sdupdatever", "v9", 0, 0), 0);
  root.write("/opt/ipnc/VD_Factory_Tools", "#!/bin/sh\necho 'sdupdatever:v9'\n");
  // Without a row for this code the push has nowhere to go and fails, while the tool still names
  // v9 as new.
  sdk_cmd_unregister(0x028);
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_START), 0);
  EXPECT_EQ(root.read("/mnt/config/tf_upgrade_flag"), "v9");
}

TEST_F(SystemModuleTest, ResetRemovesTheFilesAndKeepsTheRecord) {
  ASSERT_EQ(init(), 0);
  // Loading never writes the factory file, so it is made by hand to give RESET something to
  // remove.
  root.write("/mnt/config/json/system.json.default", "{}");
  SystemDeviceInfo before = get<SystemDeviceInfo>(SDK_CMD_SYSTEM_DEVICE_PARAM_GET);
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_RESET), 0);
  EXPECT_EQ(peer_calls(), (std::vector<std::string>{"0x2a", "0x219", "0x487"}));
  for (const char *f : {"/mnt/config/json/system.json", "/mnt/config/json/system.json.bck",
                        "/mnt/config/json/system.json.default"}) {
    EXPECT_FALSE(root.exists(f)) << f;
  }
  EXPECT_EQ(std::string(get<SystemDeviceInfo>(SDK_CMD_SYSTEM_DEVICE_PARAM_GET).uid), before.uid);
}

TEST_F(SystemModuleTest, RebootEndsTheProcessAtOnceWithStatusZero) {
  // The fast style forks and runs the block at once in the child, which keeps the commands
  // registered by SetUp. If REBOOT returned, the child would leave with 9 and not 0.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        init();
        cmd(SDK_CMD_SYSTEM_REBOOT);
        std::_Exit(9);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
