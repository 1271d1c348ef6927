// Long runs of the link: a minute on a lossy air, and a master that vanishes
// from the air and comes back. They wait real time, so they run beside the
// other tests (label "long").
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "rf_link_fixture.h"

namespace camd::rflink_test {
namespace {

using Clock = std::chrono::steady_clock;

class LossyLinkTest : public RfLinkTest {
 protected:
  static constexpr double kLoss = 0.05;
  vantrx_test::LinkOptions options() const override {
    vantrx_test::LinkOptions o = RfLinkTest::options();
    o.chip_air.loss = kLoss;
    o.chip_air.seed = 7;
    return o;
  }
  recsim::MasterSettings master_settings() const override {
    recsim::MasterSettings s = RfLinkTest::master_settings();
    s.air.loss = kLoss;
    s.air.seed = 11;
    return s;
  }
};

// Once up, the link stays up or comes back by itself, and data keeps flowing.
TEST_F(LossyLinkTest, LinkHoldsForAMinuteAtFivePercentLoss) {
  init();
  master_->start();
  ASSERT_TRUE(linked());

  auto end = Clock::now() + std::chrono::seconds(60);
  auto down_since = Clock::time_point::max();
  Clock::duration longest_down{};
  int sent = 0, acknowledged = 0;
  uint8_t msg[64] = {1};
  while (Clock::now() < end) {
    int rc = rf_send_smsg_packet(msg, sizeof(msg), 1, kMaster, nullptr);
    ++sent;
    if (rc == int(sizeof(msg))) ++acknowledged;
    auto now = Clock::now();
    if (rf_get_link_status(kMaster) == 1) {
      if (down_since != Clock::time_point::max()) longest_down = std::max(longest_down, now - down_since);
      down_since = Clock::time_point::max();
    } else if (down_since == Clock::time_point::max()) {
      down_since = now;
    }
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(linked()) << "the link did not come back";
  // A drop is recovered by the link layer itself: beacons and polls bring it
  // back well within the test's wait.
  EXPECT_LT(longest_down, kLinkUpWait);
  EXPECT_GT(acknowledged, 0) << sent << " sends";
  EXPECT_GT(master_->stats().data_packets, 0u);
  EXPECT_GT(master_->radio().link().counters().lost, 0u);  // the air did lose packets
}

// The master leaves the air (nothing sent, nothing acknowledged): the camera
// notices, drops the link and restarts the chip; the master comes back and so
// does the link.
TEST_F(RfLinkTest, MasterVanishesAndComesBack) {
  init();
  master_->start();
  ASSERT_TRUE(linked());
  int resets = rig_->board().chip().reset_count();
  master_->set_powered(false);
  ASSERT_TRUE(unlinked());
  EXPECT_TRUE(test::wait_for([&] { return rig_->board().chip().reset_count() > resets; }, kLinkUpWait));
  // Gone for a while: longer than the recover period.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  EXPECT_EQ(rf_get_link_status(kMaster), 0);
  master_->set_powered(true);
  EXPECT_TRUE(linked());
  uint8_t msg[8] = {};
  int rc = -161;
  for (int tries = 0; tries < 5 && rc == -161; ++tries) rc = rf_send_smsg_packet(msg, 8, 1, kMaster, nullptr);
  EXPECT_EQ(rc, 8);
}

}  // namespace
}  // namespace camd::rflink_test
