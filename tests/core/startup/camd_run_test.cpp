// The camd program in a fresh device root: it starts, logs, writes app.json,
// system.json and their backups, keeps running and ends on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <cctype>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kinfo.h"
#include "main_param.h"
#include "main_param_kinfo.h"
#include "camd_process.h"
#include "temp_root.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

using camd::test::CamdProcess;

constexpr const char *kMain = "/mnt/config/json/app.json";
constexpr const char *kBackup = "/mnt/config/json/app.json.bck";

class CamdRun : public camd::test::RootTest {
 protected:
  // Starts camd; false (after skipping the test) when no network namespace can
  // be made here.
  bool start(CamdProcess &camd) {
    EXPECT_GT(camd.pid(), 0);
    int status = 0;
    EXPECT_TRUE(camd::test::wait_until([&] { return camd.running_camd() || camd.ended(&status); }, 10s))
        << root.read("/tmp/camd.out");
    if (camd.ended(&status) && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      skipped_ = true;
      return false;
    }
    return true;
  }
  bool console_has(const std::string &text, std::chrono::milliseconds limit = 10s) {
    return camd::test::wait_until([&] { return root.read("/tmp/camd.out").find(text) != std::string::npos; }, limit);
  }
  // SIGTERM reaches the system module's termination handling: it leaves the
  // exit flag and ends the process with status 255.
  // The handler is installed by the system module's init, so the signal waits
  // for the end of the bring-up.
  void terminate(CamdProcess &camd) {
    ASSERT_TRUE(camd::test::wait_until(
        [&] {
          for (const char *file : {"/tmp/camd.out", "/tmp/system.log"})
            if (root.read(file).find("hux_ipc_sdk_init  end") != std::string::npos) return true;
          return false;
        },
        60s))
        << root.read("/tmp/camd.out");
    ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(camd::test::wait_until([&] { return camd.ended(&status); }, 10s));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    EXPECT_TRUE(root.exists("/mnt/log/exit_flag"));
  }
  bool skipped_ = false;
};

// Whether text holds a log line of the file's format: date, time with
// milliseconds, level word, the caller's function and four-digit line in
// brackets, then the message.
bool has_file_line(const std::string &text, const std::string &word, const std::string &function,
                   const std::string &message) {
  const std::string stamp = "dddd/dd/dd dd:dd:dd.ddd ";
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < stamp.size()) continue;
    bool ok = true;
    for (size_t i = 0; i < stamp.size() && ok; ++i)
      ok = stamp[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == stamp[i];
    const std::string head = word + " [" + function + "][";
    std::string rest = line.substr(stamp.size());
    if (!ok || rest.rfind(head, 0) != 0 || rest.size() < head.size() + 5) continue;
    const std::string number = rest.substr(head.size(), 4);
    if (number.find_first_not_of("0123456789") != std::string::npos || rest[head.size() + 4] != ']') continue;
    if (rest.substr(head.size() + 5) == message) return true;
  }
  return false;
}

TEST_F(CamdRun, StartsRunsAndStopsOnSigterm) {
  CamdProcess camd(root.host("/tmp/camd.out"));
  if (!start(camd)) GTEST_SKIP() << "no network namespace can be made here: " << root.read("/tmp/camd.out");
  // The bring-up takes a second (two pauses); after it camd only sleeps.
  int status = 0;
  // app.json is written first, then its backup.
  ASSERT_TRUE(camd::test::wait_until([&] { return root.exists(kBackup) || camd.ended(&status); }, 10s))
      << root.read("/tmp/camd.out");
  EXPECT_FALSE(camd::test::wait_until([&] { return camd.ended(&status); }, 2s)) << root.read("/tmp/camd.out");

  // Both files hold every key with its built-in default.
  const std::string text = root.read(kMain);
  EXPECT_EQ(root.read(kBackup), text);
  main_param from_file{};
  ASSERT_NE(cjson_string2object(main_param_kinfo, text.c_str(), &from_file), nullptr) << text;
  main_param want{};
  main_param_all_default(&want);
  want.led = {};  // not among the keys
  want.capset.camera_capset.shm_stream_param = {};
  EXPECT_EQ(std::memcmp(&from_file, &want, sizeof want), 0) << text;
  for (const char *key : {"\"capset\"", "\"venc_capset\"", "\"logo_point\"", "\"motion_capset\"",
                          "\"log_capset\"", "\"net_tools\"", "\"nvr_ip\"", "\"masterId\"",
                          "\"slaveId\"", "\"resolution_gear\"", "\"br_mode_gear\""}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  terminate(camd);
}

// A fresh root: the system module sets the logger up from the defaults that it
// writes into system.json, so the start-up lines reach the console, and the
// file (errors only by default) gets the termination line.
TEST_F(CamdRun, LogsFromTheStartAndWritesSystemJson) {
  CamdProcess camd(root.host("/tmp/camd.out"));
  if (!start(camd)) GTEST_SKIP() << "no network namespace can be made here: " << root.read("/tmp/camd.out");
  ASSERT_TRUE(console_has("!WARN [hux_ipc_sdk_init]")) << root.read("/tmp/camd.out");
  EXPECT_NE(root.read("/tmp/camd.out").find("hux_ipc_sdk_init  end"), std::string::npos);
  EXPECT_NE(root.read("/tmp/camd.out").find("app_version: 057  model_id: QX4410B customer_version: 801"),
            std::string::npos);
  const std::string json = root.read("/mnt/config/json/system.json");
  EXPECT_EQ(root.read("/mnt/config/json/system.json.bck"), json);
  for (const char *key : {"\"wdg\"", "\"ircut\"", "\"button\"", "\"device\"", "\"ability\"", "\"time\"",
                          "\"uart\"", "\"ptz\"", "\"log\"", "\"tfcard\"", "\"temp\"", "\"pir\"",
                          "\"ability_ex\"", "\"reflect_light_close_time\"", "\"tracke_reset\"", "\"max_size\"",
                          "\"refresh_time\"", "\"reserver_default_on\"", "\"uid\"", "\"modle_type\""}) {
    EXPECT_NE(json.find(key), std::string::npos) << key << json;
  }
  EXPECT_NE(json.find("\"software\":\t\"E_801.QX4410B.011.051057\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"file\":\t\"/tmp/system.log\""), std::string::npos) << json;
  terminate(camd);
  EXPECT_TRUE(has_file_line(root.read("/tmp/system.log"), "ERROR", "system_handle_signal",
                            "mprogram termination abnormally! signo 15"))
      << root.read("/tmp/system.log");
}

// With the file level of system.json's log section raised, the start-up lines
// land in /tmp/system.log in the file's line format.
TEST_F(CamdRun, LogSectionOfSystemJsonSetsTheFileLevel) {
  root.write("/mnt/config/json/system.json", R"({"log":{"enable":1,"plevel":4,"wlevel":3,"max_size":102400,)"
                                             R"("wt":1,"file":"/tmp/system.log"}})");
  CamdProcess camd(root.host("/tmp/camd.out"));
  if (!start(camd)) GTEST_SKIP() << "no network namespace can be made here: " << root.read("/tmp/camd.out");
  ASSERT_TRUE(camd::test::wait_until([&] { return root.read("/tmp/system.log").find("hux_ipc_sdk_init  end") != std::string::npos; },
                       10s))
      << root.read("/tmp/system.log");
  EXPECT_TRUE(has_file_line(root.read("/tmp/system.log"), "!WARN", "hux_ipc_sdk_init", "hux_ipc_sdk_init  end"))
      << root.read("/tmp/system.log");
  terminate(camd);
}

// The board's boot loads the RF driver into camd before it starts.
TEST_F(CamdRun, RfDriverInfoIsReadableWhileCamdRuns) {
  CamdProcess camd(root.host("/tmp/camd.out"));
  ASSERT_GT(camd.pid(), 0);
  int status = 0;
  // The driver's nodes appear last, once everything they reach is ready.
  ASSERT_TRUE(camd::test::wait_until(
      [&] { return (root.exists("/proc/vantrx/info") && root.exists("/dev/vantrx_spi")) || camd.ended(&status); }, 10s))
      << root.read("/tmp/camd.out");
  if (camd.ended(&status) && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    GTEST_SKIP() << "no network namespace can be made here: " << root.read("/tmp/camd.out");
  }
  EXPECT_EQ(root.read("/proc/vantrx/info").rfind("\nVANTRX Info [0.1.6]\n", 0), 0u);
  EXPECT_TRUE(root.exists("/dev/vantrx_spi"));
  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  ASSERT_TRUE(camd::test::wait_until([&] { return camd.ended(&status); }, 10s));
}

}  // namespace

namespace {

// A fresh root: the camera module comes up, writes camera.json and both video
// rings carry frames: each stream task prints its rate every two seconds while
// frames flow into its ring. (A loaded machine takes seconds to bring the
// modules before it up and to open the main stream's encoder: the waits are
// long and end when the lines are there.)
TEST_F(CamdRun, CameraModuleStreamsBothRings) {
  CamdProcess camd(root.host("/tmp/camd.out"));
  if (!start(camd)) GTEST_SKIP() << "no network namespace can be made here: " << root.read("/tmp/camd.out");
  ASSERT_TRUE(console_has("camera_handle_init success", 40s)) << root.read("/tmp/camd.out");
  EXPECT_TRUE(root.exists("/mnt/config/json/camera.json"));
  EXPECT_TRUE(root.exists("/mnt/config/json/camera.json.bck"));
  EXPECT_NE(root.read("/mnt/config/json/camera.json").find("\"venc_info\""), std::string::npos);
  EXPECT_TRUE(console_has("streamNum[0]:FPS: ", 40s)) << root.read("/tmp/camd.out");
  EXPECT_TRUE(console_has("streamNum[1]:FPS: ", 40s)) << root.read("/tmp/camd.out");
  terminate(camd);
}

// Once the recorder link is up, SIGINT (a Ctrl-C at the console) is its
// handler's: the process ends with the signal's number as its status, also
// while the stream tasks run, rather than aborting in the clean-up.
TEST_F(CamdRun, InterruptWhileStreamingEndsWithTheSignalNumber) {
  CamdProcess camd(root.host("/tmp/camd.out"));
  if (!start(camd)) GTEST_SKIP() << "no network namespace can be made here: " << root.read("/tmp/camd.out");
  ASSERT_TRUE(console_has("Vantrx Lib version:", 60s)) << root.read("/tmp/camd.out");
  ASSERT_TRUE(console_has("streamNum[0]:FPS: ", 40s)) << root.read("/tmp/camd.out");
  ASSERT_EQ(kill(camd.pid(), SIGINT), 0);
  int status = 0;
  ASSERT_TRUE(camd::test::wait_until([&] { return camd.ended(&status); }, 30s));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == SIGINT) << status << root.read("/tmp/camd.out");
  EXPECT_EQ(root.read("/tmp/camd.out").find("terminate called"), std::string::npos);
}

}  // namespace
