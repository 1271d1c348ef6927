// camera.json load chain and save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "camera_param.h"
#include "camera_test_support.h"
#include "kinfo.h"
#include "partial_param_file.h"

namespace camd::test {
namespace {

constexpr const char *kMain = "/mnt/config/json/camera.json";
constexpr const char *kBackup = "/mnt/config/json/camera.json.bck";
constexpr const char *kDefault = "/mnt/config/json/camera.json.default";

// A camera.json text whose main-stream bitrate is the given value (everything
// else missing).
std::string bitrate_text(int bitrate) {
  return R"({"venc_info": {"infos": [{"bitrate": )" + std::to_string(bitrate) + "}]}}";
}

class CameraParamLoad : public RootTest {
 protected:
  void SetUp() override {
    root.write("/proc/jz/sinfo/info", "sensor :sc3335\n");
    caps = default_camera_caps();
  }
  // Loads into a fresh zeroed record, as the module's INIT does.
  camera_param load() {
    auto p = std::make_unique<camera_param>();
    EXPECT_EQ(camera_param_init(p.get(), &caps), 0);
    return *p;
  }
  // The record as the file on disk holds it.
  camera_param on_disk(const char *path) {
    camera_param p{};
    EXPECT_NE(cjson_string2object(camera_param_kinfo, root.read(path).c_str(), &p), nullptr) << path;
    return p;
  }
  camera_default_capset caps{};
};

TEST_F(CameraParamLoad, NullCapsIsRefusedAndWritesNothing) {
  camera_param p{};
  EXPECT_EQ(camera_param_init(&p, nullptr), -1);
  EXPECT_FALSE(root.exists(kMain));
}

// Which file the record comes from, by the files present at start. Each file
// carries its own main-stream bitrate so the source shows; 0 marks a file
// holding broken text, -1 an absent file.
struct ChainCase {
  const char *name;
  int main_file, backup, factory;
  int expect_bitrate;  // 768: the built-in default
};

class LoadChain : public CameraParamLoad, public ::testing::WithParamInterface<ChainCase> {};

void place(const TempRoot &root, const char *path, int bitrate) {
  if (bitrate < 0) return;
  root.write(path, bitrate == 0 ? std::string("{\"venc_info\": {\"infos\": [") : bitrate_text(bitrate));
}

TEST_P(LoadChain, TakesTheFirstGoodFileAndSavesBoth) {
  const ChainCase &c = GetParam();
  place(root, kMain, c.main_file);
  place(root, kBackup, c.backup);
  place(root, kDefault, c.factory);
  const camera_param p = load();
  EXPECT_EQ(p.venc_info.infos[0].bitrate, c.expect_bitrate);
  // Both files are rewritten, complete, with what was loaded.
  for (const char *f : {kMain, kBackup}) {
    const camera_param d = on_disk(f);
    EXPECT_EQ(d.venc_info.infos[0].bitrate, c.expect_bitrate) << f;
    EXPECT_EQ(std::memcmp(&d, &p, sizeof p), 0) << f;
  }
  // The factory default is only ever read.
  if (c.factory == 0) {
    EXPECT_EQ(root.read(kDefault), "{\"venc_info\": {\"infos\": [");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadChain,
    ::testing::Values(ChainCase{"nothing", -1, -1, -1, 768},
                      ChainCase{"main", 1001, 1002, 1003, 1001},
                      ChainCase{"backup", -1, 1002, 1003, 1002},
                      ChainCase{"factory_only", -1, -1, 1003, 1003},
                      ChainCase{"broken_main_to_backup", 0, 1002, 1003, 1002},
                      ChainCase{"broken_main_no_backup_to_factory", 0, -1, 1003, 1003},
                      ChainCase{"broken_main_broken_backup_to_factory", 0, 0, 1003, 1003},
                      ChainCase{"broken_backup_no_factory", -1, 0, -1, 768},
                      ChainCase{"broken_factory", -1, -1, 0, 768},
                      ChainCase{"broken_backup_broken_factory", -1, 0, 0, 768}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CameraParamLoad, MissingKeysKeepTheirDefaultsAndTheFileIsRewrittenComplete) {
  root.write(kMain, bitrate_text(1234));
  const camera_param p = load();
  EXPECT_EQ(p.venc_info.infos[0].bitrate, 1234);
  EXPECT_EQ(p.venc_info.infos[0].width, 1920);
  EXPECT_EQ(p.venc_info.infos[1].bitrate, 300);
  EXPECT_STREQ(p.isp_info.sensor_name, "sc3335");
  const std::string text = root.read(kMain);
  for (const char *key : {"\"motion_info\"", "\"sersor_i2c_addr\"", "\"channles\"", "\"customer_txt\"",
                          "\"invasion_area\"", "\"faceLivenessScore\""}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
}

TEST_F(CameraParamLoad, BrokenMainFileLeavesTheBackupUntouchedUntilItParsed) {
  // The main file's defaults are applied in memory only: the backup's own
  // value survives and is what gets loaded.
  root.write(kMain, "not json");
  root.write(kBackup, bitrate_text(4321));
  LogCapture log(root);
  const camera_param p = load();
  EXPECT_EQ(p.venc_info.infos[0].bitrate, 4321);
  EXPECT_TRUE(log.contains("error json format..."));
  EXPECT_TRUE(log.contains("config file /mnt/config/json/camera.json.bck > /mnt/config/json/camera.json "));
}

TEST_F(CameraParamLoad, LogLinesNameTheFilesOfTheChain) {
  root.write(kBackup, "{");
  root.write(kDefault, "{");
  LogCapture log(root);
  load();
  EXPECT_TRUE(log.contains("config file /mnt/config/json/camera.json not exist"));
  EXPECT_TRUE(log.contains("config file /mnt/config/json/camera.json.bck exist but broken, "
                           "/mnt/config/json/camera.json.default exist."));
  EXPECT_TRUE(log.contains("error default json format..."));
}

TEST_F(CameraParamLoad, TextBeyondTheReadLimitIsCutAndNeverOverrunsTheBuffer) {
  // A file longer than the read buffer: the text is cut, fails to parse, and
  // the chain falls back to the backup.
  const std::string big = "{" + std::string(CAMERA_PARAM_TEXT_MAX, ' ') + bitrate_text(999).substr(1);
  root.write(kMain, big);
  root.write(kBackup, bitrate_text(555));
  EXPECT_EQ(load().venc_info.infos[0].bitrate, 555);
}

TEST_F(CameraParamLoad, SavedTextOfAFullRecordFitsTheReadLimit) {
  // Every field at its widest printed value: a save must stay loadable.
  camera_param p{};
  std::memset(&p, 0xFF, sizeof p);
  auto fill_str = [](char *s, size_t n) {
    std::memset(s, 'x', n - 1);
    s[n - 1] = 0;
  };
  fill_str(p.isp_info.sensor_name, sizeof p.isp_info.sensor_name);
  fill_str(p.isp_info.bin_path, sizeof p.isp_info.bin_path);
  fill_str(p.osd_info.font_library, sizeof p.osd_info.font_library);
  for (auto &c : p.osd_info.customer)
    for (auto &t : c.customer_txt) fill_str(t.txt, sizeof t.txt);
  for (float *f : {&p.venc_info.infos[0].framerate, &p.venc_info.infos[1].framerate, &p.vehicleDet_info.confidence,
                   &p.faceDet_info.confidence, &p.faceDet_info.faceLivenessScore, &p.petbodyDet_info.confidence})
    *f = 0.123456789f;
  ASSERT_EQ(camera_param_save(&p), 0);
  EXPECT_LT(root.read(kMain).size(), static_cast<size_t>(CAMERA_PARAM_TEXT_MAX));
}

TEST_F(CameraParamLoad, SaveMakesTheFolderAndReportsWhenItCannot) {
  const camera_param p = load();
  std::filesystem::remove_all(root.host("/mnt/config/json"));
  EXPECT_EQ(camera_param_save(&p), 0);
  EXPECT_TRUE(root.exists(kMain));
  EXPECT_TRUE(root.exists(kBackup));

  std::filesystem::remove_all(root.host("/mnt/config"));
  root.write("/mnt/config", "a file where the folder should be");
  LogCapture log(root);
  EXPECT_EQ(camera_param_save(&p), -1);
  EXPECT_TRUE(log.contains("mkdir /mnt/config/json/ error"));
}

// A backup or factory default that carries only the main-stream bitrate:
// everything else keeps its built-in default, in the record and in the files
// saved after the load, so the next start finds the defaults too.
TEST_F(CameraParamLoad, PartialBackupOrFactoryDefaultKeepsTheOtherDefaults) {
  for_each_partial_file(root, {kMain, kBackup, kDefault}, bitrate_text(1500), [&] {
    for (int start = 0; start < 2; ++start) {
      const camera_param p = load();
      EXPECT_EQ(p.venc_info.infos[0].bitrate, 1500) << start;
      EXPECT_EQ(p.venc_info.infos[0].width, 1920) << start;
      EXPECT_EQ(p.venc_info.infos[1].bitrate, 300) << start;
      EXPECT_EQ(p.venc_info.channles, 2) << start;
      EXPECT_STREQ(p.isp_info.sensor_name, "sc3335") << start;
      EXPECT_STREQ(p.osd_info.font_library, "/mnt/upgrade/font_ttf/simsun.ttf") << start;
      EXPECT_EQ(p.aenc_info.samplerate, 8000) << start;
      EXPECT_FLOAT_EQ(p.vehicleDet_info.confidence, 0.6f) << start;
      EXPECT_EQ(p.motion_info.rect[15].w, 45) << start;
      const camera_param d = on_disk(kMain);
      EXPECT_EQ(std::memcmp(&d, &p, sizeof p), 0) << start;
    }
  });
}

// A main file whose sections are of other kinds counts as broken: the backup
// is loaded and kept.
TEST_F(CameraParamLoad, MainFileWithSectionsOfOtherKindsCountsAsBroken) {
  root.write(kMain, R"({"venc_info": 5, "osd_info": []})");
  root.write(kBackup, bitrate_text(4321));
  EXPECT_EQ(load().venc_info.infos[0].bitrate, 4321);
  EXPECT_EQ(on_disk(kBackup).venc_info.infos[0].bitrate, 4321);
}

// A float beyond the float range is taken as absent: the default stays, and
// the saved file holds numbers that every reader can parse, never null.
TEST_F(CameraParamLoad, FloatBeyondItsRangeKeepsTheDefault) {
  root.write(kMain, R"({"vehicleDet_info": {"confidence": 1e300}, "faceDet_info": {"faceLivenessScore": -1e39}})");
  const camera_param p = load();
  EXPECT_FLOAT_EQ(p.vehicleDet_info.confidence, 0.6f);
  EXPECT_FLOAT_EQ(p.faceDet_info.faceLivenessScore, 0.99f);
  EXPECT_EQ(root.read(kMain).find("null"), std::string::npos) << root.read(kMain);
}

}  // namespace
}  // namespace camd::test
