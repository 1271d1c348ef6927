// A fresh camera and the recorder simulator: holding the button for 3 s pairs
// them (the ids land in app.json and the camera logs in to the recorder
// without a restart); and a discovery request on the camera's LAN is answered
// to the requester and as a broadcast, all inside the test's namespaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <sstream>

#include "camd_process.h"
#include "lan_namespace.h"
#include "recorder_e2e_fixture.h"
#include "recorder_pairing.h"
#include "run_command.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

// The board's button: GPIO 50, active low.
constexpr const char *kButton = "/sys/class/gpio/gpio50/value";

std::string hex(uint32_t id) {
  char t[16];
  std::snprintf(t, sizeof(t), "%#x", id);
  return t;
}

class RecorderPairingE2E : public RecorderEndToEnd {
 protected:
  void SetUp() override { prepare(0.0, false); }
  void button(bool pressed) const {
    // Written whole and renamed into place, so a reader never sees an empty file.
    std::string path = root.host(kButton);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path + ".new", std::ios::trunc) << (pressed ? "0\n" : "1\n");
    std::filesystem::rename(path + ".new", path);
  }
  std::string console() const { return root.read("/tmp/camd-1.out"); }
};

TEST_F(RecorderPairingE2E, HoldingTheButtonPairsAFreshCameraThatThenLogsIn) {
  button(false);
  recsim::RecorderPairing pairing(*master_, *recorder_, kRecorderId);
  start_camd();
  // Discovery starts last, after the button's callbacks are in place.
  ASSERT_TRUE(wait_until([&] { return console().find("start discovery service success") != std::string::npos; }, 120s))
      << console();
  pairing.start(300s);

  button(true);
  // Released once pairing started: long before the 10 s hold resets the camera.
  bool started = wait_until([&] { return console().find("Start pairing...") != std::string::npos; }, 60s, 100ms);
  button(false);
  ASSERT_TRUE(started) << console();

  ASSERT_TRUE(wait_until([&] { return pairing.camera().has_value(); }, 120s)) << console();
  const uint32_t camera = *pairing.camera();
  ASSERT_TRUE(wait_logins(1, 120s)) << console();
  EXPECT_EQ(recorder_->camera(), camera);

  std::string app = root.read("/mnt/config/json/app.json");
  std::erase_if(app, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  EXPECT_NE(app.find("\"masterId\":\"" + hex(kRecorderId) + "\""), std::string::npos) << app;
  EXPECT_NE(app.find("\"slaveId\":\"" + hex(camera) + "\""), std::string::npos) << app;
  std::string out = console();
  EXPECT_NE(out.find("Pairing finish, stop pairing mode"), std::string::npos) << out;
  // The same process all along: no restart in between.
  int status = 0;
  EXPECT_FALSE(camd_->ended(&status));
  EXPECT_EQ(camd_runs_, 1);
}

// The camera on a wired LAN (a network namespace of the test's own, cabled to
// a LAN namespace); the recorder simulator asks from the LAN end.
TEST(RecorderDiscoveryE2E, RequestFromTheLanIsAnsweredToTheRequesterAndAsBroadcast) {
  TempRoot root;
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":1,"net_tools":1}}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});
  auto console = [&] { return root.read("/tmp/camd.out"); };
  ASSERT_TRUE(wait_until([&] { return console().find("start discovery service success") != std::string::npos; }, 120s))
      << console();
  std::string address;
  ASSERT_TRUE(wait_until([&] { return !(address = lan.camera_address()).empty(); }, 120s)) << console();

  // Its RF master idles on the LAN end's loopback.
  std::string sim = TempRoot::binary_dir() + "/bin/recorder_sim";
  std::string out = command_output("ip netns exec " + lan.lan_ns() + " sh -c 'ip link set lo up; " + sim +
                                   " --discover " + address + " --seconds 3 --progress-ms 0 </dev/null' 2>&1");
  std::string lan_end = LanNamespace::kLanAddress;
  // Without Wi-Fi the texts are what the network module reports for it.
  EXPECT_NE(out.find("discovery reply from " + address + " to " + lan_end + ": "), std::string::npos) << out;
  EXPECT_NE(out.find("discovery reply from " + address + " to 255.255.255.255: "), std::string::npos) << out;
  EXPECT_NE(out.find("discover: 2 replies"), std::string::npos) << out;
  EXPECT_NE(console().find("Discovery port recv data, len:8, remoteIp:" + lan_end), std::string::npos) << console();
}

}  // namespace
}  // namespace camd::test
