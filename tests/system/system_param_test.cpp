// system.json: defaults, key order, the load chain with its broken-file cases,
// and the device and ability sections rebuilt from the boot-loader environment.
#include "system_param.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "partial_param_file.h"
#include "system_test_build.h"
#include "temp_root.h"

namespace {

using camd::test::for_each_partial_file;
using camd::test::LogCapture;
using camd::test::RootTest;

constexpr const char *kMain = "/mnt/config/json/system.json";
constexpr const char *kBck = "/mnt/config/json/system.json.bck";
constexpr const char *kDefault = "/mnt/config/json/system.json.default";

class SystemParamTest : public RootTest {
 protected:
  // Makes one start of the module: the record begins as all zeros, so whatever a test finds in it
  // came from system_param_init. The files it writes stay for the next load. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  SystemParam load() {
    SystemParam p{};
    const SystemBuildInfo b = test_build_info();
    EXPECT_EQ(system_param_init(&p, &b), 0);
    return p;
  }
  // Replaces the program the boot-loader environment is read through with a shell script of the
  // given body. It needs the execute bit, and the script gets the wanted variable's name as $1.
  void fake_tool(const std::string &body) {
    root.write("/opt/ipnc/VD_Factory_Tools", "#!/bin/sh\n" + body + "\n");
    chmod(root.host("/opt/ipnc/VD_Factory_Tools").c_str(), 0755);
  }
};

// Positions of the keys in text must grow in the given order.
void expect_in_order(const std::string &text, const std::vector<std::string> &keys, size_t from = 0) {
  // The quotes and the colon keep ability from matching ability_ex. A start position skips equal
  // key names in earlier sections, such as the enable of wdg when time is checked.
  size_t at = from;
  for (const auto &k : keys) {
    const size_t next = text.find("\"" + k + "\":", at);
    ASSERT_NE(next, std::string::npos) << k << " missing or out of order in\n" << text;
    at = next + 1;
  }
}

// With nothing to load, the record must equal the built-in defaults. Main and backup are then
// written with the same bytes, while the factory file is not created.
TEST_F(SystemParamTest, NoFilesGiveTheDefaultsAndWriteBothFiles) {
  const SystemParam p = load();
  EXPECT_EQ(p.wdg.timeout, 5u);
  EXPECT_EQ(p.ircut.color_mode, 1u);
  EXPECT_EQ(p.ircut.day_critical, 210u);
  EXPECT_EQ(p.ircut.night_critical, 100u);
  EXPECT_EQ(p.ircut.reflect_light_critical, 597u);
  EXPECT_EQ(p.ircut.alarm_light_on_time, 10u);
  EXPECT_EQ(p.ircut.alarm_cooling_time, 6u);
  EXPECT_EQ(p.ptz.speed, 200u);
  EXPECT_EQ(p.ptz.h_total_step, 1564u);
  EXPECT_EQ(p.ptz.v_cur_pos, 133u);
  EXPECT_EQ(p.ptz.tracke_reset_time, 30000u);
  EXPECT_EQ(p.log.enable, 1u);
  EXPECT_EQ(p.log.plevel, 4u);
  EXPECT_EQ(p.log.wlevel, 1u);
  EXPECT_EQ(p.log.wt, 1u);
  EXPECT_EQ(p.log.max_size, 102400u);
  EXPECT_STREQ(p.log.file, "/tmp/system.log");
  EXPECT_EQ(p.time.ntp.port, 123);
  EXPECT_EQ(p.time.ntp.refresh_time, 300u);
  EXPECT_GT(std::strlen(p.time.ntp.server), 0u);
  EXPECT_STREQ(p.tfcard.tfcard_path, "/opt/httpServer/lighttpd/htdocs/sd");
  const std::string main = root.read(kMain);
  EXPECT_FALSE(main.empty());
  EXPECT_EQ(root.read(kBck), main);
  EXPECT_FALSE(root.exists(kDefault));
}

TEST_F(SystemParamTest, FileKeysStandInTheirOwnOrder) {
  load();
  const std::string text = root.read(kMain);
  expect_in_order(text, {"wdg", "ircut", "button", "device", "ability", "time", "uart", "ptz", "log", "tfcard",
                         "temp", "pir", "ability_ex"});
  expect_in_order(text, {"mode", "color_mode", "day_critical", "night_critical", "reflect_light_critical",
                         "reflect_light_close_time", "alarm_mode", "alarm_auto_close", "alarm_light_on_time",
                         "alarm_cooling_time"},
                  text.find("\"ircut\":"));
  expect_in_order(text, {"uid", "hardware", "software", "kernel", "uboot", "mac", "modle_name", "modle_type"},
                  text.find("\"device\":"));
  expect_in_order(text, {"zone", "ntp", "enable", "refresh_time", "server", "port"}, text.find("\"time\":"));
  expect_in_order(text, {"c_device_type", "un_resolution_0_flag", "c_encrypted_ic_flag", "c_align1",
                         "reserver_default_off", "reserver_default_on"},
                  text.find("\"ability\":"));
  EXPECT_EQ(kinfo_table_check(system_param_kinfo), 0);
}

TEST_F(SystemParamTest, DeviceAndAbilityComeFromTheBuildAndTheEnvironment) {
  const SystemParam p = load();
  EXPECT_STREQ(p.device.uid, "QX4410B0000000000001");
  EXPECT_STREQ(p.device.hardware, "R07K22P09V05");
  // The third part is 011 here but 010 in the test whose environment cannot be read, so this
  // string mixes build data with a value from the environment.
  EXPECT_STREQ(p.device.software, "E_801.QX4410B.011.051057");
  EXPECT_STREQ(p.device.kernel, "3.10.14");
  EXPECT_STREQ(p.device.uboot, "2013.07");
  EXPECT_STREQ(p.device.mac, "00:12:41:00:00:01");
  EXPECT_STREQ(p.device.modle_name, "QX4410B");
  EXPECT_STREQ(p.device.modle_type, "QX4410B");
  EXPECT_EQ(p.ability.c_device_type, 801u);
  // As two 16-bit halves, 0x0780 is 1920 and 0x0438 is 1080; in the next value 0x0280 is 640 and
  // 0x01E0 is 480.
  EXPECT_EQ(p.ability.un_resolution_0_flag, 0x07800438u);
  EXPECT_EQ(p.ability.un_resolution_1_flag, 0x028001E0u);
  EXPECT_EQ(p.ability.un_resolution_2_flag, 0u);
  EXPECT_EQ(p.ability.c_ptz_flag, 1);
  EXPECT_EQ(p.ability.c_mic_flag, 1);
  EXPECT_EQ(p.ability.c_speaker_flag, 1);
  EXPECT_EQ(p.ability.c_sd_flag, 1);
  EXPECT_EQ(p.ability.c_night_vison_flag, 1);
  EXPECT_EQ(p.ability.c_smart_connect_flag, 12);
  EXPECT_EQ(p.ability.c_pir_flag, 0);
  EXPECT_EQ(p.ability.reserver_default_off[2], 1);
  EXPECT_EQ(p.ability.reserver_default_off[10], 3);
  EXPECT_EQ(p.ability.reserver_default_on[0], 0);
}

// The timeout of 9 matters as much as the uid: it shows that the edited file really was loaded, so
// the forged values were overwritten from the build and the environment, not lost by falling back
// to the backup.
TEST_F(SystemParamTest, EditedDeviceAndAbilitySectionsAreReplacedAtTheNextStart) {
  load();
  root.write(kMain,
             R"({"device":{"uid":"forged","software":"x"},"ability":{"c_device_type":7,"c_pir_flag":1},)"
             R"("wdg":{"timeout":9}})");
  const SystemParam p = load();
  EXPECT_STREQ(p.device.uid, "QX4410B0000000000001");
  EXPECT_STREQ(p.device.software, "E_801.QX4410B.011.051057");
  EXPECT_EQ(p.ability.c_device_type, 801u);
  EXPECT_EQ(p.ability.c_pir_flag, 0);
  EXPECT_EQ(p.wdg.timeout, 9u);
  EXPECT_EQ(root.read(kMain).find("forged"), std::string::npos);
}

TEST_F(SystemParamTest, EnvironmentThatCannotBeReadLeavesTheFieldsAlone) {
  struct Case {
    const char *name;
    std::string tool;  // empty: no tool at all
  } cases[] = {
      {"tool missing", ""},
      {"prints nothing", "exit 0"},
      {"prints an error word", "echo 'Error: no such variable'"},
      {"prints another variable", "echo 'other:1'"},
  };
  for (const auto &c : cases) {
    if (c.tool.empty()) {
      std::remove(root.host("/opt/ipnc/VD_Factory_Tools").c_str());
    } else {
      fake_tool(c.tool);
    }
    // Both files are removed before each row, so no earlier record can fill the fields and a value
    // left alone reads as empty.
    std::remove(root.host(kMain).c_str());
    std::remove(root.host(kBck).c_str());
    const SystemParam p = load();
    EXPECT_STREQ(p.device.uid, "") << c.name;
    EXPECT_STREQ(p.device.kernel, "") << c.name;
    EXPECT_STREQ(p.device.uboot, "") << c.name;
    EXPECT_STREQ(p.device.mac, "") << c.name;
    EXPECT_STREQ(p.device.software, "E_801.QX4410B.010.051057") << c.name;
  }
}

// Bytes of the tool that are not printable text never reach system.json: the
// values are cut before them and the file stays plain text for every reader.
TEST_F(SystemParamTest, ToolBytesThatAreNotTextStayOutOfTheFile) {
  // The script repeats the name it was asked for, so each variable gets this answer. The raw
  // string leaves the backslashes to the shell's printf, which turns them into the bytes 0x01,
  // 0xFF and 0xFE; the value is cut at 0x01 and QX remains.
  fake_tool(R"(printf '%s:QX\001\377\376\n' "$1")");
  const SystemParam p = load();
  EXPECT_STREQ(p.device.uid, "QX");
  EXPECT_STREQ(p.device.kernel, "QX");
  EXPECT_STREQ(p.device.mac, "QX");
  const std::string text = root.read(kMain);
  for (unsigned char ch : text) {
    EXPECT_TRUE(ch == '\n' || ch == '\t' || (ch >= 0x20 && ch < 0x7F)) << static_cast<int>(ch);
  }
}

// Which file the record came from shows in wdg.timeout: 11 main, 22 backup,
// 33 factory file, 5 built-in default.
TEST_F(SystemParamTest, LoadChain) {
  const std::string good_main = R"({"wdg":{"timeout":11}})";
  const std::string good_bck = R"({"wdg":{"timeout":22}})";
  const std::string good_default = R"({"wdg":{"timeout":33}})";
  // Cut off after the colon, so the JSON parser has to reject it.
  const std::string broken = R"({"wdg":{"timeout":)";
  struct Case {
    const char *name;
    // Null stands for a file that is absent, broken for one that cannot be parsed; both send the
    // load on to the next file. For example, a broken main and a missing backup end at the factory
    // file with 33.
    const std::string *main, *bck, *dflt;  // nullptr: no such file
    uint32_t timeout;
  } cases[] = {
      {"main", &good_main, &good_bck, &good_default, 11},
      {"broken main, good backup", &broken, &good_bck, &good_default, 22},
      {"backup only", nullptr, &good_bck, nullptr, 22},
      {"broken backup, factory file", nullptr, &broken, &good_default, 33},
      {"broken backup, no factory file", nullptr, &broken, nullptr, 5},
      {"factory file only", nullptr, nullptr, &good_default, 33},
      {"broken factory file", nullptr, nullptr, &broken, 5},
      {"everything broken", &broken, &broken, &broken, 5},
      {"broken main, no backup", &broken, nullptr, &good_default, 33},
  };
  for (const auto &c : cases) {
    // The load of the row before wrote main and backup, which would otherwise answer for a row
    // where they should be absent.
    for (const char *f : {kMain, kBck, kDefault}) std::remove(root.host(f).c_str());
    if (c.main) root.write(kMain, *c.main);
    if (c.bck) root.write(kBck, *c.bck);
    if (c.dflt) root.write(kDefault, *c.dflt);
    const SystemParam p = load();
    EXPECT_EQ(p.wdg.timeout, c.timeout) << c.name;
    // Every path ends with both files written from the record; the factory
    // file is only ever read.
    const std::string main = root.read(kMain);
    EXPECT_NE(main.find("\"timeout\":\t" + std::to_string(c.timeout)), std::string::npos) << c.name << main;
    EXPECT_EQ(root.read(kBck), main) << c.name;
    if (c.dflt) {
      EXPECT_EQ(root.read(kDefault), *c.dflt) << c.name;
    }
  }
}

// A main file with one section is still a good file: what it lacks stays at the default and is
// written out with the rest, so the saved file is fuller than the one read.
TEST_F(SystemParamTest, SectionsMissingFromTheMainFileKeepTheirDefaults) {
  root.write(kMain, R"({"wdg":{"enable":1,"timeout":11}})");
  const SystemParam p = load();
  EXPECT_EQ(p.wdg.enable, 1u);
  EXPECT_EQ(p.ptz.h_total_step, 1564u);
  EXPECT_EQ(p.ircut.day_critical, 210u);
  EXPECT_NE(root.read(kMain).find("\"h_total_step\""), std::string::npos);
}

// Values of the wrong type are passed over one by one, so a text where a number belongs leaves
// timeout at 5 and the rest of the file still loads. Text that is too long is cut to the field.
TEST_F(SystemParamTest, BadValuesInTheFile) {
  const std::string long_text(300, 'a');
  std::string arr = "[";
  for (int i = 0; i < 40; ++i) arr += (i ? "," : "") + std::to_string(i);
  arr += "]";
  root.write(kMain, R"({"wdg":{"timeout":"eleven","enable":[1]},"ircut":{"day_critical":"x"},)"
                    R"("time":{"zone":-18000,"ntp":{"server":")" + long_text + R"(","port":123}},)"
                    R"("tfcard":{"tfcard_path":")" + long_text + R"("},)"
                    R"("ability":{"reserver_default_on":)" + arr + R"(},"log":{"file":7}})");
  const SystemParam p = load();
  EXPECT_EQ(p.wdg.timeout, 5u);
  EXPECT_EQ(p.wdg.enable, 0u);
  EXPECT_EQ(p.ircut.day_critical, 210u);
  EXPECT_EQ(p.time.zone, -18000);
  // The length stops one short of the field, which leaves room for the closing zero byte.
  EXPECT_EQ(std::strlen(p.time.ntp.server), sizeof p.time.ntp.server - 1);
  EXPECT_EQ(std::strlen(p.tfcard.tfcard_path), sizeof p.tfcard.tfcard_path - 1);
  EXPECT_STREQ(p.log.file, "/tmp/system.log");
  // The array in the file has 31 at this index, but the ability section is rebuilt at each start,
  // so the 0 must win.
  EXPECT_EQ(p.ability.reserver_default_on[31], 0);
}

// A backup or factory file that holds one section: every other section keeps
// its built-in default (the logger's file, the NTP port, the pan/tilt range),
// also in the files written after the load and at the next start.
TEST_F(SystemParamTest, PartialBackupOrFactoryFileKeepsTheOtherDefaults) {
  for_each_partial_file(root, {kMain, kBck, kDefault}, R"({"wdg":{"timeout":7}})", [&] {
    // Two starts, because the first reads the partial file and the second reads what the first one
    // saved; a default lost in saving would show only there.
    for (int start = 0; start < 2; ++start) {
      const SystemParam p = load();
      EXPECT_EQ(p.wdg.timeout, 7u) << start;
      EXPECT_STREQ(p.log.file, "/tmp/system.log") << start;
      EXPECT_EQ(p.log.max_size, 102400u) << start;
      EXPECT_EQ(p.log.plevel, 4u) << start;
      EXPECT_EQ(p.time.ntp.port, 123) << start;
      EXPECT_EQ(p.ptz.h_total_step, 1564u) << start;
      EXPECT_EQ(p.ircut.day_critical, 210u) << start;
      EXPECT_STREQ(p.tfcard.tfcard_path, "/opt/httpServer/lighttpd/htdocs/sd") << start;
    }
    const std::string main = root.read(kMain);
    EXPECT_NE(main.find("\"file\":\t\"/tmp/system.log\""), std::string::npos) << main;
    EXPECT_NE(main.find("\"h_total_step\":\t1564"), std::string::npos) << main;
    EXPECT_EQ(root.read(kBck), main);
  });
}

// JSON whose sections have other kinds holds nothing of the record: the main
// file counts as broken and the backup is loaded and kept.
TEST_F(SystemParamTest, MainFileWithSectionsOfOtherKindsCountsAsBroken) {
  // A section that is no object spoils the whole file, even beside a good one: the second text has
  // a valid timeout of 11, yet 22 from the backup is expected. This is stricter than a wrong value
  // inside a section, which only takes its default.
  for (const char *text : {R"({"wdg": 5, "log": []})", R"({"ircut":"none","wdg":{"timeout":11}})"}) {
    SCOPED_TRACE(text);
    root.write(kMain, text);
    root.write(kBck, R"({"wdg":{"timeout":22}})");
    EXPECT_EQ(load().wdg.timeout, 22u);
    EXPECT_NE(root.read(kBck).find("\"timeout\":\t22"), std::string::npos);
  }
}

TEST_F(SystemParamTest, OversizedMainFileCountsAsBrokenAndTheBackupIsUsed) {
  // The padding alone is as long as the limit, so the file is over it, yet its JSON is well
  // formed. Size is the only reason to refuse it, and a timeout of 11 would show that it was read.
  root.write(kMain, R"({"wdg":{"timeout":11},"pad":")" + std::string(SYSTEM_PARAM_FILE_MAX, 'x') + "\"}");
  root.write(kBck, R"({"wdg":{"timeout":22}})");
  EXPECT_EQ(load().wdg.timeout, 22u);
}

// The record is saved directly and read back through a full load. The values cover minus twelve
// hours, a half-hour zone (19800 seconds is 5.5 hours) and 0, which must replace the zone saved
// before it.
TEST_F(SystemParamTest, NegativeZoneReadsBackUnchanged) {
  SystemParam p = load();
  for (int32_t zone : {-18000, -43200, 19800, 0}) {
    p.time.zone = zone;
    ASSERT_EQ(system_param_save(&p), 0);
    EXPECT_EQ(load().time.zone, zone);
  }
}

// Settings the board cannot run with take their defaults at the load, each
// with one log line, and the file is saved so the next start is clean;
// values at the ends of what works are kept.
TEST_F(SystemParamTest, SettingsTheBoardCannotRunTakeTheirDefaults) {
  struct Case {
    const char *text;  // system.json
    std::function<int64_t(const SystemParam &)> value;
    int64_t expected;
    const char *logged;  // nullptr: kept without a word
  };
  // Each reader widens its field to int64_t, so signed and unsigned fields share one table and one
  // comparison.
  const auto speed = [](const SystemParam &p) { return int64_t{p.ptz.speed}; };
  const auto h_total = [](const SystemParam &p) { return int64_t{p.ptz.h_total_step}; };
  const auto v_total = [](const SystemParam &p) { return int64_t{p.ptz.v_total_step}; };
  const auto h_each = [](const SystemParam &p) { return int64_t{p.ptz.h_each_step}; };
  const auto v_each = [](const SystemParam &p) { return int64_t{p.ptz.v_each_step}; };
  const auto zone = [](const SystemParam &p) { return int64_t{p.time.zone}; };
  // Limits are tried from both sides: 1000 is kept and 1001 is not, and the same goes for 65535
  // and 65536 or 50400 and 50401. A refused -1 is logged as -1, not as a large unsigned number.
  // For 1e19 and 99999999999, too large for 32 bits, only the start of the line is checked.
  const Case cases[] = {
      {R"({"ptz":{"speed":1e19}})", speed, 200, "]ptz speed "},
      {R"({"ptz":{"speed":1001}})", speed, 200, "]ptz speed 1001 out of 0..1000, 200 taken"},
      {R"({"ptz":{"speed":-1}})", speed, 200, "]ptz speed -1 out of"},
      {R"({"ptz":{"speed":1000}})", speed, 1000, nullptr},
      {R"({"ptz":{"speed":0}})", speed, 0, nullptr},
      {R"({"ptz":{"h_total_step":-1}})", h_total, 1564, "]ptz h_total_step -1 out of 0..65535, 1564 taken"},
      {R"({"ptz":{"v_total_step":65536}})", v_total, 266, "]ptz v_total_step 65536 out of"},
      {R"({"ptz":{"h_total_step":65535}})", h_total, 65535, nullptr},
      {R"({"ptz":{"h_each_step":99999999999}})", h_each, 80, "]ptz h_each_step "},
      {R"({"ptz":{"h_each_step":2147483647}})", h_each, 80, "]ptz h_each_step 2147483647 out of"},
      {R"({"ptz":{"v_each_step":-30}})", v_each, 30, "]ptz v_each_step -30 out of"},
      {R"({"ptz":{"v_each_step":0}})", v_each, 0, nullptr},
      {R"({"time":{"zone":1000000}})", zone, 0, "]time zone 1000000 out of -43200..50400, 0 taken"},
      {R"({"time":{"zone":136169776}})", zone, 0, "]time zone 136169776 out of"},
      {R"({"time":{"zone":-43201}})", zone, 0, "]time zone -43201 out of"},
      {R"({"time":{"zone":50401}})", zone, 0, "]time zone 50401 out of"},
      {R"({"time":{"zone":-43200}})", zone, -43200, nullptr},
      {R"({"time":{"zone":50400}})", zone, 50400, nullptr},
      {R"({"time":{"zone":19800}})", zone, 19800, nullptr},
  };
  LogCapture log{root};
  const auto logged_since = [&](size_t from) { return log.text().substr(from); };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Remembering the length of the log lets the row look only at lines its own load adds.
    size_t from = log.text().size();
    root.write(kMain, c.text);
    EXPECT_EQ(c.value(load()), c.expected);
    const std::string lines = logged_since(from);
    if (c.logged != nullptr) {
      EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
      // First and last hit at the same place means the word stands there once, so one line was
      // written.
      EXPECT_EQ(lines.find(" taken"), lines.rfind(" taken")) << lines;  // one line
    } else {
      EXPECT_EQ(lines.find(" taken"), std::string::npos) << lines;
    }
    // Saved as loaded: the next start finds nothing to say.
    from = log.text().size();
    EXPECT_EQ(c.value(load()), c.expected);
    EXPECT_EQ(logged_since(from).find(" taken"), std::string::npos) << logged_since(from);
    std::filesystem::remove(root.host(kMain));
    std::filesystem::remove(root.host(kBck));
  }
}

TEST_F(SystemParamTest, SaveFailsWhenTheFolderCannotBeMade) {
  SystemParam p = load();
  std::filesystem::remove_all(root.host("/mnt/config/json"));
  // A plain file under the folder's name makes it impossible to create the folder, whatever rights
  // the test runs with.
  root.write("/mnt/config/json", "not a folder");
  EXPECT_EQ(system_param_save(&p), -1);
  // A missing record and missing build data are refused with the same -1.
  EXPECT_EQ(system_param_init(nullptr, nullptr), -1);
}

}  // namespace
