// The factory tool's live view: against a running camd with the factory
// service turned on, the tool logs in, starts the sub stream's video and what
// it receives, from its first key frame on, is a stream that players open.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <string>

#include "camd_process.h"
#include "factory_client.h"
#include "lan_namespace.h"
#include "run_command.h"
#include "temp_root.h"
#include "wait_until.h"

namespace {

using camd::factory::FactoryClient;
using camd::factory::MediaFrame;
using camd::test::CamdProcess;
using camd::test::LanNamespace;
using camd::test::wait_until;
using namespace std::chrono_literals;

class FactoryMediaE2E : public camd::test::RootTest {
 protected:
  std::string console() const { return root.read("/tmp/camd.out"); }
};

TEST_F(FactoryMediaE2E, TheToolReceivesVideoThatPlayersOpen) {
  root.write("/mnt/config/json/facture.json", R"({"conf":{"enable":1}})");
  LanNamespace lan(root);
  if (!lan.available()) GTEST_SKIP() << "no network namespace can be made here";
  CamdProcess camd(root.host("/tmp/camd.out"), {"ip", "netns", "exec", lan.camera_ns()});
  ASSERT_TRUE(lan.enter());

  FactoryClient tool;
  ASSERT_TRUE(wait_until([&] { return tool.connect("127.0.0.1", 5552, 2s); }, 120s, 500ms)) << console();
  ASSERT_EQ(tool.login("kovrin584", 10s), std::optional<std::string>("1")) << console();

  std::string video;
  int frames = 0;
  bool audio = false;
  tool.on_media([&](const MediaFrame &f) {
    if (f.audio) {
      audio = true;
      return;
    }
    if (video.empty() && f.kind != 1) return;  // from the first key frame on
    EXPECT_EQ(f.bytes.size(), f.length);
    video += f.bytes;
    ++frames;
  });
  ASSERT_TRUE(tool.media("Start", "Video", 1));
  EXPECT_TRUE(wait_until(
      [&] {
        tool.pump(200ms);
        return frames >= 30;
      },
      90s, 1ms))
      << frames << " frames\n"
      << console();
  EXPECT_FALSE(audio) << "only video was asked for";
  ASSERT_TRUE(tool.media("Stop", "All"));

  root.write("/tmp/factory_view.es", video);
  const std::string probe = camd::test::command_output(
      "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 '" +
      root.host("/tmp/factory_view.es") + "'");
  EXPECT_TRUE(probe.rfind("h264,", 0) == 0 || probe.rfind("hevc,", 0) == 0) << probe;
  EXPECT_EQ(probe.find(",0,"), std::string::npos) << probe;

  ASSERT_EQ(kill(camd.pid(), SIGTERM), 0);
  int status = 0;
  EXPECT_TRUE(wait_until([&] { return camd.ended(&status); }, 30s));
}

}  // namespace
