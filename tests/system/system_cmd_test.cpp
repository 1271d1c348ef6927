// The system module's commands as other modules send them over the SDK bus.
#include <cstring>
#include <climits>
#include <filesystem>
#include <string>

#include "system_handle.h"
#include "system_module_fixture.h"
#include "utils_log.h"

namespace {

// Its body is of no interest here: the address alone counts, compared later with the pointer the
// button service received.
int button_cb(int, int) { return 0; }

// Codes one below and one above the module's range fail on the bus. The direct call to
// system_cmd_impl shows that the module's own dispatcher refuses the upper one as well, so the
// refusal does not rest on the bus registration alone.
TEST_F(SystemModuleTest, OnlyTheModulesCodesAreRegistered) {
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(cmd(SDK_CMD_SYSTEM_FIRST - 1), -1);  // a camera code, unregistered here
  EXPECT_EQ(cmd(SDK_CMD_SYSTEM_LAST + 1), -1);
  EXPECT_EQ(system_cmd_impl(SDK_CMD_SYSTEM_LAST + 1, nullptr), -1);
}

// Every code that belongs to a sub-service reaches its entry point with the
// caller's values, and the result comes back unchanged.
TEST_F(SystemModuleTest, CodesReachTheirSubServices) {
  ASSERT_EQ(init(), 0);
  // The callback travels as a record like the other arguments: the table passes the address of
  // this variable, so the command has to read the function pointer out of it.
  SystemBtnCallback cb = button_cb;
  char path[256] = {};
  int32_t utc = 1700000000;
  // The values differ mostly so that a swapped argument shows in the recorded call. The last
  // field, 1, becomes the first argument, then come type 3 and step 5, then 10, 20, 1, 0 and the
  // preset 7, 8, which gives "ptz_handle_cmd_set(1,3,5,10,20,1,0,7,8)".
  SystemPtzCmd ptz{3, {0, 0}, 10, 20, 1, 0, 5, 7, 8, 1};
  int32_t word = -5;
  SystemStorageInfo storage{};
  SystemIrcutState ircut_state{};
  double cpu = 0;
  SystemMemInfo mem{};
  // One row for each command: the record sent, the exact text the fake service logs for the call,
  // and the result the sender must see. The storage row expects -1 because the fake reports no
  // card by default, which also shows that a failure is passed on.
  struct Case {
    int code;
    void *arg;
    const char *call;
    int result;
  } cases[] = {
      {SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER, &cb, "btn_handle_callback_register", 0},
      {SDK_CMD_SYSTEM_UPGRADE_INIT, path, "upgrade_handle_init", 0},
      {SDK_CMD_SYSTEM_UPGRADE_START, nullptr, "upgrade_handle_start", 0},
      {SDK_CMD_SYSTEM_NTP_SYNC_IMMEDIATELY, nullptr, "ntp_handle_sync_immediately", 0},
      {SDK_CMD_SYSTEM_TIME_SET, &utc, "ntp_handle_set_time(1700000000)", 0},
      {SDK_CMD_SYSTEM_PTZ_TURN_CMD, &ptz, "ptz_handle_cmd_set(1,3,5,10,20,1,0,7,8)", 0},
      {SDK_CMD_SYSTEM_PTZ_TURN_STATUS, &word, "ptz_handle_cmd_get(18)", 0},
      {SDK_CMD_SYSTEM_TFCARD_DO_FORMAT, nullptr, "tfcard_do_format", 0},
      {SDK_CMD_RECORD_STORAGE_INFO_GET, &storage, "tfcard_info_get", -1},
      {SDK_CMD_SYSTEM_TFCARD_SELF_CHECK, nullptr, "tfcard_handle_self_check", 0},
      {SDK_CMD_SYSTEM_COLOR_NIGHT_STATE_GET, &word, "ircut_handle_color_night_state_get", 0},
      {SDK_CMD_SYSTEM_IRCUT_STATE_GET, &ircut_state, "ircut_handle_state_get", 0},
      {SDK_CMD_SYSTEM_CPU_INFO_GET, &cpu, "cpu_handle_info_get", 0},
      {SDK_CMD_SYSTEM_MEMORY_INFO_GET, &mem, "system_memory_info_get", 0},
  };
  for (const auto &c : cases) {
    // The log is emptied for each row, so comparing it with a one-element vector proves that the
    // command made exactly this call and no second one.
    fake().calls.clear();
    EXPECT_EQ(cmd(c.code, c.arg), c.result) << std::hex << c.code;
    EXPECT_EQ(fake().calls, std::vector<std::string>{c.call}) << std::hex << c.code;
  }
  // These two look at data rather than calls: the callback arrived as the same pointer, and the
  // image path was written into the sender's own buffer.
  EXPECT_EQ(fake().btn_callback, button_cb);
  EXPECT_STREQ(path, "/mnt/npc/upgrade.bin");
  // A type above 19 is refused by the pan/tilt service and the refusal passes.
  ptz.type = 20;
  EXPECT_EQ(cmd(SDK_CMD_SYSTEM_PTZ_TURN_CMD, &ptz), -1);
}

// These codes lie within the module's range but have no answer. They must fail without writing,
// since a sender that overlooks the result would otherwise take a made-up value for a reading; 77
// is there to reveal a write.
TEST_F(SystemModuleTest, UnsupportedCodesFailAndLeaveTheRecord) {
  ASSERT_EQ(init(), 0);
  for (int code : {SDK_CMD_SYSTEM_CURRENT_TEMPERATURE_GET, SDK_CMD_SYSTEM_PARAM_TYPE12_GET,
                   SDK_CMD_SYSTEM_PARAM_TYPE11_GET, SDK_CMD_SYSTEM_PARAM_TYPE10_SET}) {
    int32_t word = 77;
    EXPECT_EQ(cmd(code, &word), -1) << std::hex << code;
    EXPECT_EQ(word, 77) << std::hex << code;
  }
}

// A null record has to be refused before a sub-service is called, which is why the call log is
// checked as well as the result. INIT comes first, while the module is not yet set up.
TEST_F(SystemModuleTest, NullRecordsAreRefused) {
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_INIT, nullptr), -1);
  EXPECT_TRUE(fake().calls.empty());
  ASSERT_EQ(init(), 0);
  // Drops whatever init() logged, so that the final check sees only calls made by the loop.
  fake().calls.clear();
  // The loop runs over the numeric values between the two codes, not over a list. A new code
  // placed in this range is tested without further work, and one that takes no record must be
  // added to the exceptions below.
  for (int code = SDK_CMD_SYSTEM_DEVICE_PARAM_SET; code <= SDK_CMD_SYSTEM_LOG_PARAM_SET; ++code) {
    if (code == SDK_CMD_SYSTEM_UPGRADE_START || code == SDK_CMD_SYSTEM_NTP_SYNC_IMMEDIATELY ||
        code == SDK_CMD_SYSTEM_NTP_SYNC_CHECK || code == SDK_CMD_SYSTEM_TFCARD_DO_FORMAT ||
        code == SDK_CMD_SYSTEM_TFCARD_SELF_CHECK) {
      continue;  // these take no record
    }
    EXPECT_EQ(cmd(code, nullptr), -1) << std::hex << code;
  }
  EXPECT_TRUE(fake().calls.empty());
}

// Sets a value in each fake service and reads it back through the bus, to show that answers are
// carried into the records and that failures leave the record alone where the command promises so.
TEST_F(SystemModuleTest, AnswersOfTheSubServices) {
  ASSERT_EQ(init(), 0);
  fake().mount_state = 2;
  EXPECT_EQ(get<int32_t>(SDK_CMD_SYSTEM_TFCARD_MOUNT_STATE_GET), 2);

  fake().total_mb = 1000;
  fake().free_mb = 400;
  // The fake fails by default, as without a card, so success has to be switched on before the
  // sizes are read.
  fake().info_ret = 0;
  SystemStorageInfo s = get<SystemStorageInfo>(SDK_CMD_RECORD_STORAGE_INFO_GET);
  EXPECT_EQ(s.total, 1000u);
  // The fake holds only total and free; the used size is the difference, 1000 - 400 = 600.
  EXPECT_EQ(s.used, 600u);
  EXPECT_EQ(s.free, 400u);

  fake().move_status = 1;
  EXPECT_EQ(get<int32_t>(SDK_CMD_SYSTEM_PTZ_TURN_STATUS), 1);
  fake().move_status_ret = -1;
  int32_t word = 9;
  EXPECT_EQ(cmd(SDK_CMD_SYSTEM_PTZ_TURN_STATUS, &word), -1);
  EXPECT_EQ(word, 9);  // written only on success

  fake().cpu = 42.5;
  EXPECT_EQ(get<double>(SDK_CMD_SYSTEM_CPU_INFO_GET), 42.5);
  fake().mem.totalram = 64u << 20;
  EXPECT_EQ(get<SystemMemInfo>(SDK_CMD_SYSTEM_MEMORY_INFO_GET).totalram, 64u << 20);
  fake().ircut_state = SystemIrcutState{1, 0, 1};
  EXPECT_EQ(get<SystemIrcutState>(SDK_CMD_SYSTEM_IRCUT_STATE_GET).full_color, 1);
  fake().color_night = 1;
  EXPECT_EQ(get<int32_t>(SDK_CMD_SYSTEM_COLOR_NIGHT_STATE_GET), 1);
}

// Unlike the pan/tilt status, which is left alone on failure, the storage record is cleared
// although the command fails. The starting values 1, 2 and 3 make sure that the zeros were really
// written.
TEST_F(SystemModuleTest, StorageWithoutACardIsZeroAndFails) {
  ASSERT_EQ(init(), 0);
  SystemStorageInfo s{1, 2, 3};
  EXPECT_EQ(cmd(SDK_CMD_RECORD_STORAGE_INFO_GET, &s), -1);
  EXPECT_EQ(s.total, 0u);
  EXPECT_EQ(s.used, 0u);
  EXPECT_EQ(s.free, 0u);
}

// Setting the time by hand counts as being synchronised: the check fails after init and succeeds
// after TIME_SET, with no sync requested in between.
TEST_F(SystemModuleTest, SyncCheckTurnsToSuccessAfterATimeSetting) {
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(cmd(SDK_CMD_SYSTEM_NTP_SYNC_CHECK), -1);
  int32_t utc = 1700000000;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_TIME_SET, &utc), 0);
  EXPECT_EQ(cmd(SDK_CMD_SYSTEM_NTP_SYNC_CHECK), 0);
}

TEST_F(SystemModuleTest, PtzPlaceAndSelfCheckStatus) {
  ASSERT_EQ(init(), 0);
  const SystemPtzPlace place = get<SystemPtzPlace>(SDK_CMD_SYSTEM_PTZ_PLACE_GET);
  EXPECT_EQ(place.h_cur_pos, 782);
  EXPECT_EQ(place.v_cur_pos, 133);
  EXPECT_EQ(place.h_total_step, 1564);
  EXPECT_EQ(place.v_total_step, 266);
  // The centre is half of the travel: 1564 / 2 = 782 and 266 / 2 = 133. The default position is
  // that same middle, hence the equal numbers above.
  EXPECT_EQ(place.h_center_step, 782);
  EXPECT_EQ(place.v_center_step, 133);
  // Pan/tilt disabled: done at once, the service is not asked.
  EXPECT_EQ(get<int32_t>(SDK_CMD_SYSTEM_PTZ_SELF_CHECK_STATUS_GET), 1);
  EXPECT_EQ(fake().self_check_polls, 0);
  SystemPtzParam ptz = get<SystemPtzParam>(SDK_CMD_SYSTEM_PTZ_CONF_GET);
  ptz.enable = 1;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_PTZ_CONF_SET, &ptz), 0);
  // With pan/tilt enabled the service is asked. The fake reports completion at the second poll, so
  // the first read gives 0 and the second 1.
  fake().self_check_after = 2;
  EXPECT_EQ(get<int32_t>(SDK_CMD_SYSTEM_PTZ_SELF_CHECK_STATUS_GET), 0);
  EXPECT_EQ(get<int32_t>(SDK_CMD_SYSTEM_PTZ_SELF_CHECK_STATUS_GET), 1);
}

// Every accepted set saves system.json, changed or not; the log settings save
// only when they change.
class SystemParamSetTest : public SystemModuleTest {
 protected:
  // Starts each test with the module initialised and no settings file on disk, so a file found
  // later was written by the test's own commands.
  void SetUp() override {
    SystemModuleTest::SetUp();
    ASSERT_EQ(init(), 0);
    forget_files();
  }
  // Both copies go, as saved() asks for both. Removing a file that is not there is no error, so
  // this can be called at any point.
  void forget_files() {
    std::filesystem::remove(root.host("/mnt/config/json/system.json"));
    std::filesystem::remove(root.host("/mnt/config/json/system.json.bck"));
  }
  // True only when the file and its .bck copy both exist; a save that wrote just one of them does
  // not count.
  bool saved() { return root.exists("/mnt/config/json/system.json") && root.exists("/mnt/config/json/system.json.bck"); }
  std::string file() { return root.read("/mnt/config/json/system.json"); }
};

// The first set repeats the values just read and must still write the file; the second changes the
// uid, which must then appear both in the file and in the next read.
TEST_F(SystemParamSetTest, DeviceSection) {
  SystemDeviceInfo d = get<SystemDeviceInfo>(SDK_CMD_SYSTEM_DEVICE_PARAM_GET);
  EXPECT_STREQ(d.uid, "QX4410B0000000000001");
  EXPECT_STREQ(d.software, "E_801.QX4410B.011.051057");
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_DEVICE_PARAM_SET, &d), 0);
  EXPECT_TRUE(saved());
  forget_files();
  std::strcpy(d.uid, "NEWUID");
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_DEVICE_PARAM_SET, &d), 0);
  EXPECT_TRUE(saved());
  EXPECT_NE(file().find("\"uid\":\t\"NEWUID\""), std::string::npos);
  EXPECT_STREQ(get<SystemDeviceInfo>(SDK_CMD_SYSTEM_DEVICE_PARAM_GET).uid, "NEWUID");
}

// A reset removes system.json and keeps the settings in memory; setting the
// values already in force writes the file again.
TEST_F(SystemParamSetTest, UnchangedSetAfterAResetWritesTheFileAgain) {
  SystemPtzParam p = get<SystemPtzParam>(SDK_CMD_SYSTEM_PTZ_CONF_GET);
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_PTZ_CONF_SET, &p), 0);
  ASSERT_TRUE(saved());
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_RESET), 0);
  ASSERT_FALSE(root.exists("/mnt/config/json/system.json"));
  ASSERT_FALSE(root.exists("/mnt/config/json/system.json.bck"));
  // If the set compared the values and skipped equal ones, the settings would stay in memory only
  // and be lost at the next start.
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_PTZ_CONF_SET, &p), 0);
  EXPECT_TRUE(saved());
  EXPECT_NE(file().find("\"speed\":\t200"), std::string::npos);
}

TEST_F(SystemParamSetTest, AbilitySectionIsReadOnly) {
  SystemAbility a = get<SystemAbility>(SDK_CMD_SYSTEM_ABILITY_PARAM_GET);
  EXPECT_EQ(a.c_device_type, 801u);
  EXPECT_EQ(a.c_smart_connect_flag, 12);
  // The selectors are used the wrong way round on purpose: a set with a GET selector, a get with a
  // SET selector, and 10, which the get does not take. Each must be refused, and nothing may reach
  // the disk.
  EXPECT_EQ(system_handle_param_set(SYSTEM_PARAM_ABILITY_GET, &a), -1);
  EXPECT_EQ(system_handle_param_get(SYSTEM_PARAM_DEVICE_SET, &a), -1);
  EXPECT_EQ(system_handle_param_get(10, &a), -1);
  EXPECT_FALSE(saved());
}

TEST_F(SystemParamSetTest, IrcutSettingsAreLiveAndKeepTheEnable) {
  SystemIrcutConf c = get<SystemIrcutConf>(SDK_CMD_SYSTEM_IRCUT_PARAM_GET);
  EXPECT_EQ(c.color_mode, 1u);
  EXPECT_EQ(c.day_critical, 210u);
  // Kept for the last check: a set of these settings must leave the enable value of the live
  // section as it was.
  const uint32_t enable = fake().ircut_param->enable;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_IRCUT_PARAM_SET, &c), 0);
  EXPECT_TRUE(saved());
  forget_files();
  c.mode = 2;
  c.reflect_light_close_time = 45;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_IRCUT_PARAM_SET, &c), 0);
  EXPECT_TRUE(saved());
  EXPECT_EQ(fake().ircut_param->mode, 2u);  // the service's own section
  EXPECT_EQ(fake().ircut_param->reflect_light_close_time, 45u);
  EXPECT_EQ(fake().ircut_param->enable, enable);
}

TEST_F(SystemParamSetTest, TimeSectionWritesTheZoneAndAsksForASync) {
  SystemNtpConf t = get<SystemNtpConf>(SDK_CMD_SYSTEM_NTP_CONF_GET);
  EXPECT_EQ(t.ntp.port, 123);
  t.zone = -18000;
  t.ntp.enable = 1;
  t.ntp.refresh_time = 600;
  std::strcpy(t.ntp.server, "127.0.0.1");
  fake().calls.clear();
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_NTP_CONF_SET, &t), 0);
  // The comparison covers the order too: the zone is applied first, then the sync is asked for.
  // -18000 is in seconds, five hours behind UTC.
  EXPECT_EQ(fake().calls,
            (std::vector<std::string>{"system_handle_timezone_set(-18000)", "ntp_handle_sync_immediately"}));
  EXPECT_TRUE(saved());
  EXPECT_EQ(fake().ntp_conf->zone, -18000);
  EXPECT_STREQ(fake().ntp_conf->ntp.server, "127.0.0.1");
  // Unchanged: the zone is written, a sync asked for and the file saved again.
  forget_files();
  fake().calls.clear();
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_NTP_CONF_SET, &t), 0);
  EXPECT_EQ(fake().calls.size(), 2u);
  EXPECT_TRUE(saved());
  // The negative zone survives a restart.
  t.zone = -43200;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_NTP_CONF_SET, &t), 0);
  // A second init loads the section from system.json again. Had the zone gone through an unsigned
  // 32-bit value, -43200 would come back as 4294924096.
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(get<SystemNtpConf>(SDK_CMD_SYSTEM_NTP_CONF_GET).zone, -43200);
}

// A zone outside UTC-12 to UTC+14 is refused before anything is stored,
// written or saved; the ends of that range and a set after a refusal work.
TEST_F(SystemParamSetTest, TimeZoneOutsideTheWorldsZonesIsRefused) {
  const SystemNtpConf start = get<SystemNtpConf>(SDK_CMD_SYSTEM_NTP_CONF_GET);
  // The accepted ends are -12 * 3600 = -43200 and 14 * 3600 = 50400, with the refused values
  // -43201 and 50401 right next to them. 19800 is five and a half hours, so a zone need not be a
  // whole number of hours.
  const struct {
    int32_t zone;
    int result;
  } cases[] = {
      {1000000, -1}, {136169776, -1}, {INT32_MIN, -1}, {INT32_MAX, -1}, {-43201, -1},
      {50401, -1},   {-43200, 0},     {50400, 0},      {19800, 0},
  };
  // The refused rows must stay ahead of the accepted ones: an accepted row stores the refresh time
  // 900, while a refused row expects the one from the start to be still in force.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.zone);
    forget_files();
    fake().calls.clear();
    const int32_t before = fake().ntp_conf->zone;
    SystemNtpConf t = start;
    t.zone = c.zone;
    // A valid change sent along with the zone. If a refusal came only after part of the record was
    // stored, this value would give it away.
    t.ntp.refresh_time = 900;
    EXPECT_EQ(cmd(SDK_CMD_SYSTEM_NTP_CONF_SET, &t), c.result);
    if (c.result == 0) {
      EXPECT_EQ(fake().calls, (std::vector<std::string>{"system_handle_timezone_set(" + std::to_string(c.zone) + ")",
                                                        "ntp_handle_sync_immediately"}));
      EXPECT_TRUE(saved());
      EXPECT_EQ(fake().ntp_conf->zone, c.zone);
    } else {
      EXPECT_TRUE(fake().calls.empty());
      EXPECT_FALSE(root.exists("/mnt/config/json/system.json"));
      EXPECT_EQ(fake().ntp_conf->zone, before);
      EXPECT_EQ(fake().ntp_conf->ntp.refresh_time, start.ntp.refresh_time);  // nothing of it taken
    }
  }
  EXPECT_NE(root.read("/tmp/system.log").find("]time zone 1000000 refused"), std::string::npos);
}

// Pan/tilt settings beyond the motor are refused before anything is stored or
// saved; the ends of what it takes are stored.
TEST_F(SystemParamSetTest, PtzSettingsBeyondTheMotorAreRefused) {
  const SystemPtzParam start = get<SystemPtzParam>(SDK_CMD_SYSTEM_PTZ_CONF_GET);
  // The member pointer lets one loop put a bad or a limit value into any field. Speed is taken
  // from 0 to 1000 and a total up to 65535, and the next value above each, 1001 and 65536, is
  // refused.
  const struct {
    uint32_t SystemPtzParam::*field;
    uint32_t value;
    int result;
  } cases[] = {
      {&SystemPtzParam::speed, 1001, -1},
      {&SystemPtzParam::speed, 2313682944u, -1},  // 1e19 modulo 2^32
      {&SystemPtzParam::h_total_step, 0xFFFFFFFFu, -1},
      {&SystemPtzParam::v_total_step, 65536, -1},
      {&SystemPtzParam::h_each_step, 1215752191u, -1},  // 99999999999 modulo 2^32
      {&SystemPtzParam::v_each_step, 0x7FFFFFFFu, -1},
      {&SystemPtzParam::speed, 1000, 0},
      {&SystemPtzParam::speed, 0, 0},
      {&SystemPtzParam::h_total_step, 65535, 0},
      {&SystemPtzParam::h_each_step, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " -> " + std::to_string(c.result));
    forget_files();
    // Copied anew for each row, because accepted rows change the section; a refused row must leave
    // it byte for byte as it was just before.
    const SystemPtzParam before = *fake().ptz_param;
    // Each row begins with the original settings, so a limit value accepted earlier, such as the
    // total of 65535, does not carry over into the next row.
    SystemPtzParam p = start;
    p.*c.field = c.value;
    p.tracke_reset_time = 5000;
    EXPECT_EQ(cmd(SDK_CMD_SYSTEM_PTZ_CONF_SET, &p), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(saved());
      EXPECT_EQ(fake().ptz_param->*c.field, c.value);
    } else {
      EXPECT_FALSE(root.exists("/mnt/config/json/system.json"));
      EXPECT_EQ(std::memcmp(fake().ptz_param, &before, sizeof before), 0);
    }
  }
  EXPECT_NE(root.read("/tmp/system.log").find("]ptz settings refused: speed 1001,"), std::string::npos);
}

TEST_F(SystemParamSetTest, PtzSectionAndThePositionSave) {
  SystemPtzParam p = get<SystemPtzParam>(SDK_CMD_SYSTEM_PTZ_CONF_GET);
  EXPECT_EQ(p.speed, 200u);
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_PTZ_CONF_SET, &p), 0);
  EXPECT_TRUE(saved());
  forget_files();
  p.speed = 500;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_PTZ_CONF_SET, &p), 0);
  EXPECT_TRUE(saved());
  EXPECT_EQ(fake().ptz_param->speed, 500u);
  // The service moves and saves its own section through the callback.
  forget_files();
  // The service shares the module's own section through this pointer, so it changes the position
  // in place and then calls the save callback; no bus command is involved.
  fake().ptz_param->h_cur_pos = 100;
  ASSERT_EQ(fake().ptz_save(fake().ptz_param), 0);
  EXPECT_NE(file().find("\"h_cur_pos\":\t100"), std::string::npos);
}

TEST_F(SystemParamSetTest, LogSettingsReachTheLoggerAndSaveOnChange) {
  SystemLogConf c = get<SystemLogConf>(SDK_CMD_SYSTEM_LOG_PARAM_GET);
  EXPECT_EQ(c.plevel, 4);
  EXPECT_EQ(c.wlevel, 1);
  EXPECT_EQ(c.max_size, 102400);
  c.force = 0;
  // The levels and the size are those just read, so the command succeeds without writing a file,
  // unlike the other sections, which save on every accepted set.
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_LOG_PARAM_SET, &c), 0);
  EXPECT_FALSE(saved());
  c.plevel = 3;
  c.wlevel = 2;
  c.max_size = 4096;
  ASSERT_EQ(cmd(SDK_CMD_SYSTEM_LOG_PARAM_SET, &c), 0);
  EXPECT_TRUE(saved());
  int plevel = 0, wlevel = 0, max_size = 0;
  // Asks the logger itself rather than the module, which shows that the new levels and size are in
  // force and not merely stored.
  utils_log_param_get(&plevel, &wlevel, &max_size, nullptr);
  EXPECT_EQ(plevel, 3);
  EXPECT_EQ(wlevel, 2);
  EXPECT_EQ(max_size, 4096);
  EXPECT_NE(file().find("\"wlevel\":\t2"), std::string::npos);
}

}  // namespace
