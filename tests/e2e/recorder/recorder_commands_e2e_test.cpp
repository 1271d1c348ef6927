// The recorder's commands from the simulator's console reach a running camd
// over the RF air: settings land in camera.json, the clock moves through the
// clock seam, the video image gears change the recorded stream, the Wi-Fi
// setting is answered, and deleting the pairing forgets the recorder and
// restarts camd.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

#include "camera_param.h"
#include "command_groups.h"
#include "kinfo.h"
#include "main_param.h"
#include "main_param_kinfo.h"
#include "recorder_e2e_fixture.h"
#include "run_command.h"
#include "wait_until.h"
#include "wall_clock.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

class RecorderCommands : public RecorderEndToEnd {
 protected:
  // Starts camd, waits for its login, and opens the simulator's console on
  // the fixture's recorder.
  void start_logged_in() {
    start_camd();
    ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
    console_ =
        std::make_unique<recsim::Console>(recsim::ConsoleContext{*master_, *recorder_, [this](const std::string &l) {
                                                                   std::lock_guard lk(said_mu_);
                                                                   said_ += l + "\n";
                                                                 }});
    recsim::register_all_commands(*console_);
  }
  void run(const std::string &line) { ASSERT_EQ(console_->run(line), recsim::LineResult::kDone) << line; }

  // camera.json as camd saved it last (nullopt while it does not parse).
  std::unique_ptr<camera_param> camera_json() const {
    auto p = std::make_unique<camera_param>();
    if (cjson_string2object(camera_param_kinfo, root.read(CAMERA_PARAM_FILE).c_str(), p.get()) == nullptr) return {};
    return p;
  }
  // Waits until camera.json satisfies pred.
  template <typename Pred>
  bool wait_camera_json(Pred pred) {
    return wait_until(
        [&] {
          auto p = camera_json();
          return p && pred(*p);
        },
        60s, 200ms);
  }
  std::string events() const { return root.read("/var/recorder/events.log"); }

  std::unique_ptr<recsim::Console> console_;
  std::mutex said_mu_;
  std::string said_;
};

TEST_F(RecorderCommands, SettingsReachTheCameraAndAreSaved) {
  start_logged_in();
  run("motion sensitivity=2 areas=255,1");
  run("mic 3");
  run("flicker 60");
  EXPECT_TRUE(wait_camera_json([](const camera_param &p) {
    bool cells = p.motion_info.rect[8].enable == 1 && p.motion_info.rect[9].enable == 0;
    for (int i = 0; i < 8; ++i) cells = cells && p.motion_info.rect[i].enable == 1;
    return p.motion_info.sensitivity == 5 && cells && p.aenc_info.volume == 60 && p.aenc_info.mic_mute == 0 &&
           p.isp_info.flicker_mode == 2;
  })) << root.read(CAMERA_PARAM_FILE);
  run("mute");
  run("flicker 50");
  EXPECT_TRUE(wait_camera_json([](const camera_param &p) {
    return p.aenc_info.mic_mute == 1 && p.aenc_info.volume == 60 && p.isp_info.flicker_mode == 1;
  })) << root.read(CAMERA_PARAM_FILE);
  // The area-report switch alone changes no setting.
  run("motion report=1 sensitivity=0");
  run("keyframe");
  EXPECT_TRUE(wait_until([&] { return root.read("/tmp/camd-1.out").find("request key frame") != std::string::npos; },
                         60s, 200ms));
  EXPECT_EQ(camera_json()->motion_info.sensitivity, 5);

  // The clock: camd's setting moves the device root's clock offset, which this
  // process reads through the same seam.
  run("time 2000000000");
  EXPECT_TRUE(wait_until([] { return std::llabs(camd::wall_ms() / 1000 - 2000000000LL) < 120; }, 60s, 200ms))
      << camd::wall_ms();
}

TEST_F(RecorderCommands, WifiSettingIsAnsweredWithItsResult) {
  start_logged_in();
  run("wifi home-net secret-pass");
  ASSERT_TRUE(wait_until([&] { return events().find("Wi-Fi setting: result") != std::string::npos; }, 60s, 200ms))
      << events();
  EXPECT_NE(events().find("Wi-Fi setting: result 0"), std::string::npos) << events();
  // The network module keeps the station's network in network.json.
  const std::string network = root.read("/mnt/config/json/network.json");
  EXPECT_NE(network.find("\"ssid\":\t\"home-net\""), std::string::npos) << network;
  const std::string out = root.read("/tmp/camd-1.out");
  EXPECT_EQ(out.find("secret-pass"), std::string::npos) << "the password must not reach the log";
}

// Gear 1 of app.json is made small so the changed stream stays cheap.
class RecorderVideoImage : public RecorderCommands {
 protected:
  void SetUp() override {
    RecorderCommands::SetUp();
    if (IsSkipped()) return;
    char app[1024];
    std::snprintf(
        app, sizeof app,
        R"({"app_param":{"masterId":"%#x","slaveId":"%#x",)"
        R"("resolution_gear":[{"width":1920,"height":1080,"osd_x":640,"osd_y":960},)"
        R"({"width":256,"height":144,"osd_x":8,"osd_y":8},)"
        R"({"width":640,"height":480,"osd_x":220,"osd_y":440}],)"
        R"("br_mode_gear":[{"bitrate":[1024,768,512],"min_qp":[35,32,30],"max_qp":[49,47,45],"framerate":15},)"
        R"({"bitrate":[300,150,100],"min_qp":[30,28,25],"max_qp":[48,46,44],"framerate":%d},)"
        R"({"bitrate":[850,600,400],"min_qp":[40,36,30],"max_qp":[50,48,45],"framerate":10}]}})",
        kRecorderId, kCameraId, kFps);
    root.write("/mnt/config/json/app.json", app);
  }
};

TEST_F(RecorderVideoImage, GearsChangeTheRecordedStream) {
  start_logged_in();
  ASSERT_TRUE(wait_streamed(1000, 120s));
  run("video hd middle half");
  ASSERT_TRUE(wait_camera_json([](const camera_param &p) {
    const venc_chn_info &v = p.venc_info.infos[0];
    return v.width == 256 && v.height == 144 && v.bitrate == 150 && v.minqp == 28 && v.maxqp == 46;
  })) << root.read(CAMERA_PARAM_FILE);
  // Frames of the new size reach the recorder.
  const size_t before = video_frames().size();
  ASSERT_TRUE(wait_until([&] { return video_frames().size() > before + 3 * kFps; }, 120s, 200ms));
  recorder_->stop();
  const std::string sizes =
      command_output("ffprobe -v error -select_streams v:0 -show_entries frame=width,height -of csv=p=0 '" +
                     recording() + "' | sort -u");
  EXPECT_NE(sizes.find("256,144"), std::string::npos) << sizes;
  EXPECT_NE(sizes.find("320,180"), std::string::npos) << sizes;
}

TEST_F(RecorderCommands, DeletePairingForgetsTheRecorderAndRestarts) {
  start_logged_in();
  run("delete-pairing");
  // The system module's reboot ends camd with status 0; its supervisor (the
  // run command) starts it again.
  int status = -1;
  ASSERT_TRUE(wait_until([&] { return camd_->ended(&status); }, 120s, 100ms)) << root.read("/tmp/camd-1.out");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(root.read("/tmp/camd-1.out").find("NVR_cmd_Delete_Pairing reboot system !"), std::string::npos);
  main_param p{};
  ASSERT_NE(cjson_string2object(main_param_kinfo, root.read("/mnt/config/json/app.json").c_str(), &p), nullptr);
  EXPECT_STREQ(p.app_param.masterId, "");
}

}  // namespace
}  // namespace camd::test
