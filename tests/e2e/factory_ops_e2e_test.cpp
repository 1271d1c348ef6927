// The production line's provisioning through the factory tool against a
// running camd with the factory service turned on: the tool logs in, writes a
// device identity and a wired MAC (the flash environment holds them, the
// network module's network.json and the interface follow), sets the clock and
// the time zone (the camera's clock moves), plays the factory sound (the
// speaker's file gets it) and reads the Wi-Fi scan list of the Wi-Fi air.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_scene.h"
#include "camd_process.h"
#include "factory_client.h"
#include "lan_namespace.h"
#include "network_param.h"
#include "network_test_support.h"
#include "temp_root.h"
#include "wait_until.h"
#include "wall_clock.h"
#include "wav_file.h"

namespace {

using camd::factory::FactoryClient;
using camd::factory::FactoryMessage;
using camd::test::CamdProcess;
using camd::test::LanNamespace;
using camd::test::wait_until;
using namespace std::chrono_literals;

class FactoryOpsE2E : public camd::test::RootTest {
 protected:
  std::string console() const { return root.read("/tmp/camd.out"); }
  std::string env() const { return root.read("/var/lib/factory_tool/fw_env"); }
  size_t speaker_samples() const {
    imp_host::WavData wav;
    return imp_host::read_wav(root.host(imp_host::kDefaultSpeakerWav), wav, nullptr) ? wav.samples.size() : 0;
  }

  // A request until it is answered with "Ret" "1" (the module behind it may
  // still be starting).
  std::optional<FactoryMessage> until_done(FactoryClient &tool, int sub, const std::vector<camd::factory::FactoryItem> &items,
                                           std::chrono::seconds limit) {
    std::optional<FactoryMessage> reply;
    wait_until(
        [&] {
          reply = tool.request(sub, items, "", 10s);
          return reply && reply->get("Ret") == "1";
        },
        limit, 500ms);
    return reply;
  }
};

TEST_F(FactoryOpsE2E, TheToolProvisionsTheCamera) {
  root.write("/mnt/config/json/app.json", R"({"capset":{"network_capset":{"type":3,"net_tools":1}}})");
  root.write("/mnt/config/json/facture.json", R"({"conf":{"enable":1}})");
  root.write(NETWORK_PARAM_FILE, R"({"wlan":{"name":"ra0"}})");
  root.write("/etc/TZ", "UTC0\n");
  const std::string sound(10 * 320, '\x55');
  root.write("/opt/ipnc/aac/di.aac", sound);
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  ASSERT_TRUE(lan.add_wifi_air());
  lan.write_scene("ap\tline@1\twpa2\tline secret\t70\nap\tspare\topen\t\t40\n");
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});
  // The tool speaks to the camera's loopback, from inside its namespace.
  ASSERT_TRUE(lan.enter());

  FactoryClient tool;
  ASSERT_TRUE(wait_until([&] { return tool.connect("127.0.0.1", 5552, 2s); }, 120s, 500ms)) << console();
  EXPECT_EQ(tool.login("kovrin584", 10s), std::optional<std::string>("1")) << console();

  // Identity and wired MAC: into the boot loader's environment, the network
  // module's file and the interface.
  auto id = until_done(tool, 2008, {{"ID", "QX4410B0000000000999"}}, 60s);
  ASSERT_TRUE(id) << console();
  EXPECT_EQ(id->get("Command_Param"), "2009");
  EXPECT_NE(env().find("id=QX4410B0000000000999"), std::string::npos) << env();
  // The wired link's connection copies the interface's live MAC into
  // network.json: let that happen first, so it cannot land between the new
  // MAC's save and the interface taking it.
  ASSERT_TRUE(wait_until(
      [&] {
        const std::string text = console();
        const size_t connected = text.find("state_callback : state --> 3");
        return connected != std::string::npos && text.find("wired ip: ", connected) != std::string::npos;
      },
      120s))
      << console();
  auto mac = until_done(tool, 2010, {{"Mac", "0012410000AB"}}, 60s);
  ASSERT_TRUE(mac) << console();
  EXPECT_EQ(mac->get("Command_Param"), "2011");
  EXPECT_NE(env().find("mac=00:12:41:00:00:AB"), std::string::npos) << env();
  EXPECT_TRUE(wait_until(
      [&] {
        auto p = camd::test::read_network_json(root);
        return p && std::string(p->lan.mac) == "0012410000AB";
      },
      30s))
      << root.read("/mnt/config/json/network.json");
  EXPECT_EQ(lan.camera_mac(), "00:12:41:00:00:ab");

  // Clock and zone.
  auto time = until_done(tool, 2004, {{"time", "2031-05-06 07:08:09"}}, 30s);
  ASSERT_TRUE(time) << console();
  const time_t set_at = 1935817689;  // 2031-05-06 07:08:09 UTC
  EXPECT_GE(camd::wall_seconds(), set_at);
  EXPECT_LT(camd::wall_seconds(), set_at + 120);
  auto zone = until_done(tool, 4014, {{"TimeZone", "20"}}, 30s);
  ASSERT_TRUE(zone) << console();
  EXPECT_TRUE(wait_until([&] { return root.read("/mnt/config/json/system.json").find("28800") != std::string::npos; },
                         30s))
      << root.read("/mnt/config/json/system.json");

  // The factory sound reaches the speaker.
  const size_t before = speaker_samples();
  auto yelp = until_done(tool, 3003, {}, 30s);
  ASSERT_TRUE(yelp) << console();
  EXPECT_EQ(yelp->get("Command_Param"), "3004");
  EXPECT_TRUE(wait_until([&] { return speaker_samples() >= before + sound.size(); }, 60s))
      << speaker_samples() << " samples";

  // The Wi-Fi scan list of the air, "@" doubled in the SSID.
  auto scan = until_done(tool, 5008, {}, 90s);
  ASSERT_TRUE(scan) << console();
  const std::string list = scan->get("WifiListInfo");
  EXPECT_NE(list.find("@line@@1@70"), std::string::npos) << camd::factory::describe(*scan) << console();
  EXPECT_NE(list.find("@spare@40"), std::string::npos) << list;
  EXPECT_EQ(console().find("line secret"), std::string::npos);
  EXPECT_EQ(console().find("kovrin584"), std::string::npos);

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 30s));
}

}  // namespace
