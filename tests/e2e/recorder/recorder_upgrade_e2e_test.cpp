// A firmware upgrade over the link, from the recorder simulator's upgrade
// sender to the staging partition: over an air that loses packets, with blocks
// the camera has to ask for again, the image is staged with its MD5, marked
// for the boot and camd restarts (and comes back, as the run command starts
// it again); a wrong MD5 is reported as a failure and camd reboots without
// marking anything.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "md5.h"
#include "recorder_e2e_fixture.h"
#include "upgrade_sender.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> test_image(size_t n) {
  std::vector<uint8_t> b(n);
  uint32_t x = 12345;
  for (uint8_t &v : b) {
    x = x * 1103515245u + 12345u;
    v = uint8_t(x >> 16);
  }
  return b;
}

std::string md5_of(const std::string &bytes) { return md5_hex_of(bytes.data(), bytes.size()); }

class RecorderUpgrade : public RecorderEndToEnd {
 protected:
  void send(const recsim::UpgradeOptions &o) {
    sender_ = std::make_unique<recsim::UpgradeSender>(*recorder_, [this](const std::string &line) {
      std::lock_guard lk(said_mu_);
      said_ += line + "\n";
    });
    ASSERT_EQ(sender_->start(o), std::nullopt);
  }
  std::string image_file(size_t n) {
    std::vector<uint8_t> img = test_image(n);
    image_ = std::string(img.begin(), img.end());
    root.write("/var/recorder/image.bin", image_);
    return root.host("/var/recorder/image.bin");
  }
  // camd ended by itself with status 0 (its restart; the board is not rebooted).
  bool wait_restart(std::chrono::milliseconds limit) {
    int status = 0;
    bool ended = wait_until([&] { return camd_->ended(&status); }, limit, 100ms);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string said() {
    std::lock_guard lk(said_mu_);
    return said_;
  }
  void TearDown() override {
    if (sender_) sender_->stop();
    RecorderEndToEnd::TearDown();
    sender_.reset();
  }

  std::unique_ptr<recsim::UpgradeSender> sender_;
  std::mutex said_mu_;
  std::string said_;
  std::string image_;
};

class RecorderUpgradeOverLossyAir : public RecorderUpgrade {
 protected:
  void SetUp() override { prepare(0.05); }
};

TEST_F(RecorderUpgradeOverLossyAir, TheImageIsStagedWithItsMd5AndCamdRestarts) {
  start_camd();
  ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
  recsim::UpgradeOptions o;
  o.image = image_file(40000);  // 40 blocks
  o.block_size = 1000;
  o.skip = {3, 4, 17};
  o.answer_wait = 60s;
  send(o);
  ASSERT_TRUE(sender_->wait(300s)) << said();
  recsim::UpgradeStatus s = sender_->status();
  EXPECT_EQ(s.phase, recsim::UpgradePhase::kApplied) << said() << root.read("/tmp/camd-1.out");
  EXPECT_EQ(s.result, 0);
  EXPECT_GE(s.lost_lists, 1);
  EXPECT_GE(s.blocks_resent, 3u);
  EXPECT_NE(said().find("camera misses 3 blocks: 3 4 17"), std::string::npos) << said();

  ASSERT_TRUE(wait_restart(60s)) << root.read("/tmp/camd-1.out");
  const std::string out = root.read("/tmp/camd-1.out");
  const std::string md5 = md5_of(image_);
  EXPECT_NE(out.find("check md5:" + md5 + "  file md5:" + md5 + ", check right, start upgrade !"), std::string::npos)
      << out;
  EXPECT_NE(out.find("restart device to upgrade"), std::string::npos);
  const std::string staged = root.read("/mnt/npc/upgrade.bin");
  EXPECT_EQ(staged.size(), image_.size());
  EXPECT_EQ(md5_of(staged), md5);
  EXPECT_TRUE(root.exists("/mnt/config/system_upgrade"));

  // Started again, as the run command does after camd's own restart.
  start_camd();
  EXPECT_TRUE(wait_logins(2, 120s)) << root.read("/tmp/camd-2.out");
}

TEST_F(RecorderUpgrade, AWrongMd5IsReportedAndTheCameraReboots) {
  start_camd();
  ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
  recsim::UpgradeOptions o;
  o.image = image_file(5000);
  o.block_size = 1000;
  o.md5 = recsim::Md5Mode::kWrong;
  o.answer_wait = 60s;
  send(o);
  ASSERT_TRUE(sender_->wait(180s)) << said();
  recsim::UpgradeStatus s = sender_->status();
  EXPECT_EQ(s.phase, recsim::UpgradePhase::kFailed) << said() << root.read("/tmp/camd-1.out");
  EXPECT_EQ(s.result, 1);
  EXPECT_NE(said().find("upgrade: result 1"), std::string::npos) << said();

  ASSERT_TRUE(wait_restart(60s)) << root.read("/tmp/camd-1.out");
  const std::string out = root.read("/tmp/camd-1.out");
  EXPECT_NE(out.find("file md5:" + md5_of(image_) + ", md5 error!"), std::string::npos) << out;
  EXPECT_NE(out.find("system reboot"), std::string::npos);
  EXPECT_FALSE(root.exists("/mnt/config/system_upgrade"));
}

}  // namespace
}  // namespace camd::test
