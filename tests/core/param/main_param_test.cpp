// app.json: built-in defaults, the load chain and its edge cases, the keys of
// the file.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "main_param.h"
#include "main_param_kinfo.h"
#include "partial_param_file.h"
#include "temp_root.h"
#include "utils_log.h"

namespace {

using camd::test::for_each_partial_file;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Drives loading, saving and removing of the parameter record against three files below the test
// root, tried in the order main file, backup, factory default. A test writes some of them, load()
// fills a zeroed record and returns it with the console text, and the result is compared byte by
// byte with defaults() after the expected changes. expect_saved_whole() then checks that main file
// and backup were rewritten alike with every key of main_param_kinfo. Reading a file back with
// cjson_string2object shows what is on disk, apart from what the load filled in.
constexpr const char *kMain = "/mnt/config/json/app.json";
constexpr const char *kBackup = "/mnt/config/json/app.json.bck";
constexpr const char *kDefault = "/mnt/config/json/app.json.default";

main_param defaults() {
  // Zeroing first gives padding and any member the default routine leaves alone a known value,
  // which the memcmp comparisons of whole records depend on.
  main_param p{};
  main_param_all_default(&p);
  return p;
}

std::string with_ip(const char *ip) { return std::string(R"({"app_param": {"nvr_ip": ")") + ip + "\"}}"; }

// Walks a key-info table and a JSON object together: every key present, every
// array as long as its field.
void expect_all_keys(const kinfo *table, const cJSON *obj, const std::string &where) {
  // The table has no length; a row with a null key ends it, in nested tables too.
  for (const kinfo *row = table; row->key != nullptr; ++row) {
    // The path grows with the recursion, so a failure names the place, such as
    // /capset/camera_capset/venc_capset[1]/width.
    const std::string path = where + "/" + row->key;
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(obj, row->key);
    // ASSERT leaves only the current level. The level above goes on with its next row, so one run
    // can report several missing keys.
    ASSERT_NE(item, nullptr) << path;
    if (row->type == KINFO_TYPE_OBJECT) {
      expect_all_keys(row->sub_key, item, path);
    } else if (row->type == KINFO_TYPE_ARRAY) {
      ASSERT_EQ(cJSON_GetArraySize(item), static_cast<int>(row->count)) << path;
      // For an array of objects sub_key describes one element, so the same table is walked for
      // each of them. Arrays of plain values are checked for length only.
      if (row->elem_type == KINFO_TYPE_OBJECT)
        for (int i = 0; i < cJSON_GetArraySize(item); i++)
          expect_all_keys(row->sub_key, cJSON_GetArrayItem(item, i), path + "[" + std::to_string(i) + "]");
    }
  }
}

class MainParam : public camd::test::RootTest {
 protected:
  void SetUp() override { ASSERT_EQ(utils_log_init("/tmp/param.log", 5, 1, 0, 0), 0); }
  void TearDown() override { utils_log_uninit(); }

  // Loads into a zero record (as at process start); the console lines in *out.
  main_param load(std::string *out = nullptr) {
    main_param p{};
    CaptureStdout();
    // ASSERT cannot be used in a function that returns a value, so a failed load is noted and the
    // record is returned all the same.
    EXPECT_EQ(main_param_init(&p), 0);
    std::string printed = GetCapturedStdout();
    if (out != nullptr) *out = printed;
    return p;
  }

  // Both files written, with the same text, holding every key.
  void expect_saved_whole() {
    const std::string text = root.read(kMain);
    ASSERT_FALSE(text.empty());
    // As the two texts must be equal, parsing one of them covers both files.
    EXPECT_EQ(root.read(kBackup), text);
    cJSON *json = cJSON_Parse(text.c_str());
    ASSERT_NE(json, nullptr);
    expect_all_keys(main_param_kinfo, json, "");
    cJSON_Delete(json);
  }
};

TEST(MainParamDefaults, BuiltInValues) {
  const main_param p = defaults();
  const camera_capset &c = p.capset.camera_capset;
  const system_capset &s = p.capset.system_capset;
  const app_param &a = p.app_param;
  struct Case {
    const char *what;
    // A 64-bit value lets members of different integer types share one table.
    int64_t got;
    int64_t want;
  };
  const Case cases[] = {
      {"led.enable", p.led.enable, 1},
      {"venc0 type", c.venc_capset[0].venc_type, 265},
      {"venc0 width", c.venc_capset[0].width, 1920},
      {"venc0 maxqp", c.venc_capset[0].maxqp, 49},
      {"venc1 height", c.venc_capset[1].height, 360},
      {"venc1 framerate", c.venc_capset[1].framerate, 15},
      {"venc1 bitrate", c.venc_capset[1].bitrate, 300},
      {"venc1 gop", c.venc_capset[1].gop, 15},
      {"aenc hpf", c.aenc_capset.hpf, 1},
      {"aenc eq", c.aenc_capset.eq, 0},
      {"aenc type", c.aenc_capset.aenc_type, 19},
      {"aenc rate", c.aenc_capset.sample_rate, 8000},
      {"adec type", c.adec_capset.adec_type, 19},
      {"osd point0 x", c.osd_capset.osd_point[0].x, 20},
      {"osd point1 y", c.osd_capset.osd_point[1].y, 10},
      {"snap point y", c.osd_capset.snap_osd_point.y, 6},
      {"logo point0 x", c.osd_capset.logo_point[0].x, 1670},
      {"logo point1 y", c.osd_capset.logo_point[1].y, 332},
      {"ai motionDet", c.ai_capset.motionDet, 1},
      {"ai personDet", c.ai_capset.personDet, 0},
      {"motion rect_x", c.motion_capset.mode.rect_x, 8},
      {"motion rect_y", c.motion_capset.mode.rect_y, 6},
      {"ring main size", c.shm_stream_param.ring[SHM_STREAM_VIDEO_MAIN].size, 786432},
      {"ring sub slots", c.shm_stream_param.ring[SHM_STREAM_VIDEO_SUB].slots, 45},
      {"ring audio size", c.shm_stream_param.ring[SHM_STREAM_AUDIO_MAIN].size, 20480},
      {"ring adec slots", c.shm_stream_param.ring[SHM_STREAM_AUDIO_ADEC].slots, 1000},
      {"ptz", s.ptz, 0},
      {"ircut", s.ircut, 1},
      {"wdg", s.wdg, 1},
      {"tfcard", s.tfcard, 0},
      {"pir", s.pir, 1},
      {"log wt", s.log_capset.wt, 1},
      {"log wlog_level", s.log_capset.wlog_level, 1},
      {"log plog_level", s.log_capset.plog_level, 4},
      {"net type", p.capset.network_capset.type, 0},
      {"net tools", p.capset.network_capset.net_tools, 1},
      {"gear0 osd_y", a.resolution_gear[0].osd_y, 960},
      {"gear1 osd_x", a.resolution_gear[1].osd_x, 400},
      {"gear2 height", a.resolution_gear[2].height, 480},
      {"gear3 width (none)", a.resolution_gear[3].width, 0},
      {"br0 min_qp[0]", a.br_mode_gear[0].min_qp[0], 35},
      {"br0 max_qp[2]", a.br_mode_gear[0].max_qp[2], 45},
      {"br1 min_qp[0]", a.br_mode_gear[1].min_qp[0], 40},
      {"br1 max_qp[0]", a.br_mode_gear[1].max_qp[0], 50},
      {"br2 bitrate[0]", a.br_mode_gear[2].bitrate[0], 850},
      {"br2 bitrate[2]", a.br_mode_gear[2].bitrate[2], 400},
      {"br2 framerate", a.br_mode_gear[2].framerate, 10},
  };
  for (const Case &k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  EXPECT_STREQ(a.nvr_ip, "192.168.0.120");
  EXPECT_STREQ(a.masterId, "");
  // Reading and writing the file both go through this table, so it has to pass its own check.
  EXPECT_EQ(kinfo_table_check(main_param_kinfo), 0);
}

TEST_F(MainParam, NoFileGivesTheDefaultsAndWritesBothFiles) {
  const main_param p = load();
  const main_param want = defaults();
  // The comparison covers every byte of the record, so a member that neither file nor defaults set
  // would show up too.
  EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0);
  expect_saved_whole();
  // The file carries exactly the defaults of its keys.
  main_param from_file{};
  // The target starts as zeros, so whatever the file lacks stays 0 and can be told from a stored
  // default.
  ASSERT_NE(cjson_string2object(main_param_kinfo, root.read(kMain).c_str(), &from_file), nullptr);
  main_param keyed = want;
  // The LED part and the frame rings have no keys in the file. They stay zero when it is parsed on
  // its own, so they are cleared in the expected record as well.
  keyed.led = {};
  keyed.capset.camera_capset.shm_stream_param = {};
  EXPECT_EQ(std::memcmp(&from_file, &keyed, sizeof keyed), 0);
}

// Which file the chain takes, what it logs and what it leaves on disk.
TEST_F(MainParam, LoadChain) {
  // Cut off inside an object, as a write that was interrupted would leave it, so it cannot be
  // parsed.
  const std::string broken = R"({"capset": {"camera_capset": )";
  struct Case {
    const char *name;
    // An empty optional means that the file does not exist, which the chain logs differently from
    // a file that exists but is broken.
    std::optional<std::string> main, backup, factory;
    const char *ip;     // nvr_ip after the load
    // Each entry is a fragment of the output, not necessarily a whole line; other text may stand
    // between two of them.
    std::vector<std::string> lines;  // logged, in this order
  };
  // In the row over the read limit, 11000 trailing spaces leave the JSON valid but take the file
  // past 10240 bytes, so its length alone makes the load turn to the backup.
  const Case cases[] = {
      {"main file", with_ip("10.0.0.1"), with_ip("10.0.0.2"), with_ip("10.0.0.3"), "10.0.0.1",
       {"config file /mnt/config/json/app.json exist"}},
      {"truncated main file: backup", broken, with_ip("10.0.0.2"), std::nullopt, "10.0.0.2",
       {"config file /mnt/config/json/app.json exist", "error json format...",
        "config file /mnt/config/json/app.json not exist", "config file /mnt/config/json/app.json.bck exist",
        "config file /mnt/config/json/app.json.bck > /mnt/config/json/app.json "}},
      {"main file over the read limit: backup", with_ip("10.0.0.1") + std::string(11000, ' '),
       with_ip("10.0.0.2"), std::nullopt, "10.0.0.2",
       {"longer than 10240 bytes", "error json format...", "config file /mnt/config/json/app.json.bck > "}},
      {"backup only", std::nullopt, with_ip("10.0.0.2"), with_ip("10.0.0.3"), "10.0.0.2",
       {"config file /mnt/config/json/app.json not exist",
        "config file /mnt/config/json/app.json.bck > /mnt/config/json/app.json "}},
      {"broken backup, no default", std::nullopt, broken, std::nullopt, "192.168.0.120",
       {"config file /mnt/config/json/app.json.bck exist but broken, /mnt/config/json/app.json.default not "
        "exist."}},
      {"broken backup, default", std::nullopt, broken, with_ip("10.0.0.3"), "10.0.0.3",
       {"config file /mnt/config/json/app.json.bck exist but broken, /mnt/config/json/app.json.default exist.",
        "config file /mnt/config/json/app.json.default > /mnt/config/json/app.json "}},
      {"broken backup, broken default", std::nullopt, broken, broken, "192.168.0.120",
       {"exist but broken, /mnt/config/json/app.json.default exist.", "error default json format..."}},
      {"default only", std::nullopt, std::nullopt, with_ip("10.0.0.3"), "10.0.0.3",
       {"config file /mnt/config/json/app.json.bck not exist",
        "config file /mnt/config/json/app.json.default exist",
        "config file /mnt/config/json/app.json.default > /mnt/config/json/app.json "}},
      {"broken default only", std::nullopt, std::nullopt, "not json", "192.168.0.120",
       {"config file /mnt/config/json/app.json.default exist", "error default json format..."}},
      {"all broken", broken, broken, broken, "192.168.0.120",
       {"error json format...", "exist but broken", "error default json format..."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one root, and each load writes the main file and the backup. Without this
    // removal a case would find the files of the one before it.
    for (const char *f : {kMain, kBackup, kDefault}) std::remove(root.host(f).c_str());
    if (c.main) root.write(kMain, *c.main);
    if (c.backup) root.write(kBackup, *c.backup);
    if (c.factory) root.write(kDefault, *c.factory);

    std::string out;
    const main_param p = load(&out);
    EXPECT_STREQ(p.app_param.nvr_ip, c.ip);
    // Whatever file was taken, what it lacks holds the built-in defaults: the
    // LED part and the frame rings (no file carries them) as much as the rest.
    main_param want = defaults();
    // The address was checked above. Copying it into the expected record lets memcmp test all the
    // other members, whichever file was taken.
    std::memcpy(want.app_param.nvr_ip, p.app_param.nvr_ip, sizeof want.app_param.nvr_ip);
    EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0);
    size_t at = 0;
    for (const std::string &line : c.lines) {
      // The search starts behind the previous match, which is what checks the order. After a miss
      // the position stays, so the later fragments are still looked for.
      size_t found = out.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << out;
      if (found != std::string::npos) at = found + line.size();
    }
    // This holds in every case, even with all three files broken: the load ends by writing a
    // complete main file and backup.
    expect_saved_whole();
    // A broken backup or factory default is never deleted; the factory default is never written.
    EXPECT_EQ(root.exists(kDefault), c.factory.has_value());
    if (c.factory) {
      EXPECT_EQ(root.read(kDefault), *c.factory);
    }
  }
}

// A file with only the recorder address: every other member takes its
// default, and the file is rewritten with all keys.
TEST_F(MainParam, PartialFileIsCompletedWithTheDefaults) {
  root.write(kMain, with_ip("10.9.8.7"));
  const main_param p = load();
  main_param want = defaults();
  std::memset(want.app_param.nvr_ip, 0, sizeof want.app_param.nvr_ip);
  std::strcpy(want.app_param.nvr_ip, "10.9.8.7");
  EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0);
  expect_saved_whole();
  // cJSON's formatted output puts a tab after the colon, so the search text needs it as well.
  EXPECT_NE(root.read(kMain).find("\"nvr_ip\":\t\"10.9.8.7\""), std::string::npos);
}

// A backup or factory default that holds only some members: the others take
// their built-in defaults, and the save that follows writes those, so the
// next start finds them too.
TEST_F(MainParam, PartialBackupOrFactoryDefaultKeepsTheOtherDefaults) {
  main_param want = defaults();
  // The whole field is cleared for memcmp here too, as the default address is longer than the new
  // one.
  std::memset(want.app_param.nvr_ip, 0, sizeof want.app_param.nvr_ip);
  std::strcpy(want.app_param.nvr_ip, "1.1.1.1");
  for_each_partial_file(root, {kMain, kBackup, kDefault}, with_ip("1.1.1.1"), [&] {
    // The first start reads the partial text, the second one the files which the first start
    // saved. Both must give the same record.
    for (int start = 0; start < 2; ++start) {
      const main_param p = load();
      EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0) << "start " << start;
      EXPECT_EQ(p.capset.camera_capset.venc_capset[0].width, 1920);
      EXPECT_EQ(p.capset.system_capset.wdg, 1);
      expect_saved_whole();
    }
    // Parsing the file without the load shows that the defaults were really written to it and not
    // just filled in again in memory.
    main_param from_file{};
    ASSERT_NE(cjson_string2object(main_param_kinfo, root.read(kMain).c_str(), &from_file), nullptr);
    EXPECT_EQ(from_file.capset.camera_capset.venc_capset[0].bitrate, 768);
    EXPECT_EQ(from_file.capset.system_capset.log_capset.plog_level, 4);
  });
}

// A main file that is JSON but whose sections are of other kinds holds nothing
// of the record: it counts as broken, so the good backup is loaded and kept.
TEST_F(MainParam, MainFileWithSectionsOfOtherKindsCountsAsBroken) {
  // All three parse as JSON, so a syntax check would accept them. What counts is that no section
  // is an object: they are a number, an array, a string and null.
  const char *mains[] = {
      R"({"capset": 5, "app_param": []})",
      R"({"app_param": "10.9.9.9"})",
      R"({"capset": null})",
  };
  for (const char *text : mains) {
    SCOPED_TRACE(text);
    root.write(kMain, text);
    // Each round writes both files again, because the load before it replaced them with complete
    // ones.
    root.write(kBackup, with_ip("10.1.2.3"));
    std::string out;
    const main_param p = load(&out);
    EXPECT_STREQ(p.app_param.nvr_ip, "10.1.2.3");
    EXPECT_NE(out.find("error json format..."), std::string::npos) << out;
    // The backup is rewritten by the save that follows, so its address is checked again: the
    // broken main file must not have replaced it with the default.
    EXPECT_NE(root.read(kBackup).find("\"nvr_ip\":\t\"10.1.2.3\""), std::string::npos);
    expect_saved_whole();
  }
}

TEST_F(MainParam, SaveLoadKeepsValuesIncludingNegativeOnes) {
  main_param p = defaults();
  // Negative numbers have to survive the way through JSON text, in single members as well as
  // inside arrays of objects and of plain values.
  p.capset.network_capset.type = -5;
  p.capset.system_capset.log_capset.plog_level = -1;
  p.app_param.resolution_gear[4].osd_y = -3;
  p.app_param.br_mode_gear[1].min_qp[2] = -40;
  std::strcpy(p.app_param.masterId, "0x1234abcd");
  ASSERT_EQ(main_param_save(&p), 0);
  // load() starts from a new zeroed record, so these values can only have come from the saved
  // file.
  const main_param back = load();
  EXPECT_EQ(back.capset.network_capset.type, -5);
  EXPECT_EQ(back.capset.system_capset.log_capset.plog_level, -1);
  EXPECT_EQ(back.app_param.resolution_gear[4].osd_y, -3);
  EXPECT_EQ(back.app_param.br_mode_gear[1].min_qp[2], -40);
  EXPECT_STREQ(back.app_param.masterId, "0x1234abcd");
}

TEST_F(MainParam, RemoveThenStartTakesTheFactoryDefault) {
  root.write(kDefault, with_ip("10.0.0.3"));
  // This load takes the factory default and writes the main file and the backup, which gives the
  // removal something to remove.
  load();
  ASSERT_TRUE(root.exists(kMain));
  EXPECT_EQ(main_param_remove(), 0);
  EXPECT_FALSE(root.exists(kMain));
  EXPECT_FALSE(root.exists(kBackup));
  EXPECT_TRUE(root.exists(kDefault));
  // With both written files gone the chain reaches the factory default again, which the removal
  // must therefore leave in place.
  const main_param p = load();
  EXPECT_STREQ(p.app_param.nvr_ip, "10.0.0.3");
  expect_saved_whole();
  // Removing what is not there is fine.
  main_param_remove();
  EXPECT_EQ(main_param_remove(), 0);
}

TEST_F(MainParam, SaveMakesTheFolderAndReportsFailure) {
  std::filesystem::remove_all(root.host("/mnt/config/json"));
  main_param p = defaults();
  EXPECT_EQ(main_param_save(&p), 0);
  expect_saved_whole();

  std::filesystem::remove_all(root.host("/mnt/config/json"));
  // A regular file at the folder's path makes mkdir fail, even for root. The folder has to be
  // removed first to free the name.
  root.write("/mnt/config/json", "a file where the folder belongs");
  CaptureStdout();
  EXPECT_EQ(main_param_save(&p), -1);
  EXPECT_NE(GetCapturedStdout().find("mkdir /"), std::string::npos);
  // A null record is refused by both calls with the same -1 as a failed save.
  EXPECT_EQ(main_param_save(nullptr), -1);
  EXPECT_EQ(main_param_init(nullptr), -1);
}

TEST_F(MainParam, HandlersWorkOnTheProcessRecord) {
  root.write(kMain, with_ip("10.1.1.1"));
  app_start_param record{};
  CaptureStdout();
  ASSERT_EQ(main_handle_param_init(&record), 0);
  GetCapturedStdout();
  EXPECT_STREQ(main_param_instance()->app_param.nvr_ip, "10.1.1.1");
  // The start record gets its own copy of the capability set, which must match the process record
  // byte for byte after the load.
  EXPECT_EQ(std::memcmp(&record.capset, &main_param_instance()->capset, sizeof(capset)), 0);

  // The recorder link writes ids into the record and saves through the handler.
  std::strcpy(main_param_instance()->app_param.slaveId, "0x42");
  EXPECT_EQ(main_handle_param_save(), 0);
  EXPECT_NE(root.read(kMain).find("\"slaveId\":\t\"0x42\""), std::string::npos);
  EXPECT_EQ(root.read(kBackup), root.read(kMain));
}

// A stream of the capability set that its channel could not run with, or
// whose sizes overflow the arithmetic done with them, takes the stream's
// built-in values at load; app.json is written again with them.
TEST_F(MainParam, StreamCapabilitiesOutsideTheirBoundsTakeTheDefaults) {
  struct Case {
    const char *name;
    int stream;
    const char *members;  // of that stream in the file
    // The whole stream is compared, so a row also shows which members keep the file's values when
    // another one is replaced.
    venc_capset want;     // after the load
  };
  const venc_capset main = main_param_venc_default(0), sub = main_param_venc_default(1);
  // The stream is taken by value, so each row changes its own copy and main and sub stay as they
  // were.
  auto with = [](venc_capset v, auto change) {
    change(v);
    return v;
  };
  // Replacement goes by member, with width and height as one unit. Type 266 falls back while the
  // bit rate 500 beside it is kept, but a height of -720 also takes the good width 1280 back to
  // the default.
  const Case cases[] = {
      {"unknown type", 0, R"("venc_type": 97)", main},
      {"type of no stream", 1, R"("venc_type": 266, "bitrate": 500)",
       with(sub, [](venc_capset &v) { v.bitrate = 500; })},
      {"H.264 kept", 1, R"("venc_type": 96)", with(sub, [](venc_capset &v) { v.venc_type = 96; })},
      {"overflowing width", 1, R"("width": 200000000, "height": 720)", sub},
      {"negative height", 0, R"("width": 1280, "height": -720)", main},
      {"odd width", 1, R"("width": 641)", sub},
      {"size kept", 1, R"("width": 1280, "height": 720)",
       with(sub, [](venc_capset &v) { v = {v.venc_type, 1280, 720, v.framerate, v.bitrate, v.gop, v.minqp, v.maxqp}; })},
      {"no frame rate", 0, R"("framerate": 0)", main},
      {"frame rate beyond any sensor", 1, R"("framerate": 100000)", sub},
      {"no bit rate", 0, R"("bitrate": -1)", main},
      {"GOP beyond its field", 1, R"("gop": 70000)", sub},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = std::string("{") + c.members + "}";
    // The position in the array selects the stream, so the other element is written as an empty
    // object. For stream 1 and an odd width this gives [{}, {"width": 641}].
    root.write(kMain, std::string(R"({"capset": {"camera_capset": {"venc_capset": [)") +
                          (c.stream == 0 ? stream + ", {}" : "{}, " + stream) + "]}}}");
    const main_param p = load();
    const venc_capset &got = p.capset.camera_capset.venc_capset[c.stream];
    EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0)
        << got.venc_type << " " << got.width << "x" << got.height << " " << got.framerate << " " << got.bitrate
        << " " << got.gop;
    main_param from_file{};
    // Checks the file as well as the record: the replaced values must have been saved, or the next
    // start would read the bad ones again.
    ASSERT_NE(cjson_string2object(main_param_kinfo, root.read(kMain).c_str(), &from_file), nullptr);
    EXPECT_EQ(std::memcmp(&from_file.capset.camera_capset.venc_capset[c.stream], &c.want, sizeof c.want), 0);
    expect_saved_whole();
  }
}

}  // namespace
