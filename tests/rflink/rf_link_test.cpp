// The link end to end: the library's link thread over the real driver, the
// chip model and the air, with the recorder simulator's RF master at the far
// end. The link comes up, carries data, is checked, broken and recovered.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "output_file.h"
#include "rf_link_fixture.h"

namespace camd::rflink_test {
namespace {

using Clock = std::chrono::steady_clock;

TEST_F(RfLinkTest, LinkComesUpLostBeaconEstablished) {
  init();
  EXPECT_EQ(rf_get_link_status(kMaster), 0);
  EXPECT_EQ(state(), RF_LINK_LOST);
  master_->set_polls(false);
  master_->start();
  ASSERT_TRUE(test::wait_for([] { return state() == RF_LINK_BEACON; }, kLinkUpWait));
  EXPECT_EQ(rf_get_link_status(kMaster), 0);
  master_->set_polls(true);
  ASSERT_TRUE(linked());
  EXPECT_EQ(state(), RF_LINK_ESTABLISHED);
  // The master sees its polls acknowledged.
  EXPECT_TRUE(test::wait_for([&] { return master_->station(kChipId)->linked; }, kLinkUpWait));
}

TEST_F(RfLinkTest, PollWithoutBeaconDoesNotEstablish) {
  init();
  master_->set_beacons(false);
  master_->set_poll_period(100);
  master_->start();
  ASSERT_TRUE(test::wait_for([&] { return master_->station(kChipId)->polls_acked >= 10; }, kLinkUpWait));
  EXPECT_EQ(rf_get_link_status(kMaster), 0);
  EXPECT_EQ(state(), RF_LINK_LOST);
  master_->set_beacons(true);
  EXPECT_TRUE(linked());
}

// A send waits for the link: -110 when none comes within the send time-out,
// after the whole time wherever in a second it starts.
TEST_F(RfLinkTest, SendWaitsTheWholeTimeOutForALink) {
  init();
  set_send_timeout(300);
  uint8_t data[16] = {1, 2, 3};
  for (int offset_ms : {50, 500, 950}) {
    // Start at the given point of the wall clock's second.
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto into = std::chrono::duration_cast<std::chrono::milliseconds>(now) % 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds((offset_ms - into.count() + 1000) % 1000));
    auto t0 = Clock::now();
    EXPECT_EQ(rf_send_smsg_packet(data, sizeof(data), 1, kMaster, nullptr), -110) << offset_ms;
    EXPECT_GE(Clock::now() - t0, 300ms) << offset_ms;
  }
}

TEST_F(RfLinkTest, SendThatWaitsGoesOutOnceTheLinkComesUp) {
  init();
  set_send_timeout(kLinkUpWait.count() * 1000);
  std::vector<uint8_t> data(100, 0x42);
  std::vector<uint8_t> got;
  std::promise<void> heard;
  master_->set_data_handler([&](uint8_t type, uint32_t src, std::span<const uint8_t> payload) {
    if (type == 13 && src == kChipId && got.empty()) {
      got.assign(payload.begin(), payload.end());
      heard.set_value();
    }
  });
  auto send = std::async(std::launch::async, [&] { return rf_send_smsg_packet(data.data(), 100, 1, kMaster, nullptr); });
  std::this_thread::sleep_for(200ms);
  master_->start();
  EXPECT_EQ(send.get(), 100);
  ASSERT_EQ(heard.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(got, data);
}

TEST_F(RfLinkTest, DataBothWaysOverTheLink) {
  init();
  master_->start();
  ASSERT_TRUE(linked());
  // The master's short message reaches the camera's receive entry point.
  std::vector<uint8_t> msg{9, 8, 7, 6, 5};
  master_->send_data(13, kChipId, msg, true);
  std::vector<uint8_t> buf(64);
  uint32_t src = 0;
  int n = -11;
  auto end = Clock::now() + 10s;
  while (n == -11 && Clock::now() < end) n = rf_recv_smsg_packet(buf.data(), int(buf.size()), 0x800, &src);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(src, kMaster);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 5), msg);
  // The camera's video is acknowledged by the master.
  std::array<uint32_t, 2> bitmap{};
  std::vector<uint8_t> video(730, 0x11);
  int rc = -161;
  for (int tries = 0; tries < 5 && rc == -161; ++tries)
    rc = rf_send_video_packet(video.data(), 730, 1, kMaster, bitmap.data());
  EXPECT_EQ(rc, 730);
  EXPECT_EQ(bitmap[0] & 1, 1u);
}

// A silent master: the quiet link is touched, sixteen unanswered TOUCHes break
// it, and the master's beacons bring it back.
TEST_F(RfLinkTest, SilentMasterBreaksTheLinkAndBeaconsBringItBack) {
  init();
  master_->start();
  ASSERT_TRUE(linked());
  // Traffic keeps the link untouched; then quiet, touches answered at the air level.
  ASSERT_TRUE(test::wait_for([&] { return master_->stats().touches > 0; }, kLinkUpWait));
  EXPECT_EQ(rf_get_link_status(kMaster), 1);

  uint64_t before = master_->stats().touches;
  uint64_t resets = uint64_t(rig_->board().chip().reset_count());
  silence();
  ASSERT_TRUE(unlinked());
  EXPECT_GE(master_->stats().touches - before, 16u);
  EXPECT_TRUE(test::wait_for([&] { return uint64_t(rig_->board().chip().reset_count()) > resets; }, 10s));
  // No TOUCH once the link is lost.
  uint64_t after = master_->stats().touches;
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(master_->stats().touches, after);

  resume();
  EXPECT_TRUE(linked());
}

TEST_F(RfLinkTest, StopRestartsTheChipBreakDoesNot) {
  init();
  master_->start();
  ASSERT_TRUE(linked());

  // BREAK: the link ends without a restart; with the master quiet it stays down.
  int resets = rig_->board().chip().reset_count();
  master_->set_beacons(false);
  master_->set_polls(false);
  master_->send_break(kChipId);
  ASSERT_TRUE(unlinked());
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(state(), RF_LINK_LOST);
  EXPECT_EQ(rig_->board().chip().reset_count(), resets);
  // It comes back with the master's beacons and polls, still without a restart.
  master_->set_beacons(true);
  master_->set_polls(true);
  ASSERT_TRUE(linked());
  EXPECT_EQ(rig_->board().chip().reset_count(), resets);

  // STOP: the link ends with a restart of the chip, and comes back.
  master_->send_stop(kChipId);
  EXPECT_TRUE(test::wait_for([&] { return rig_->board().chip().reset_count() > resets; }, kLinkUpWait));
  EXPECT_TRUE(linked());
}

TEST_F(RfLinkTest, StopAndBreakChangeNothingBeforeTheLinkIsEstablished) {
  init();
  master_->set_polls(false);
  master_->start();
  ASSERT_TRUE(test::wait_for([] { return state() == RF_LINK_BEACON; }, kLinkUpWait));
  master_->set_beacons(false);
  int resets = rig_->board().chip().reset_count();
  {
    test::OutputFile out(1, root.host("/tmp/stdout.txt"));
    EXPECT_TRUE(master_->acked(master_->send_break(kChipId), 5s));
    EXPECT_TRUE(master_->acked(master_->send_stop(kChipId), 5s));
    // The link thread handles what the chip acknowledged.
    EXPECT_TRUE(test::wait_for([&] { return out.contains("STOP Received from 0xb0b0003"); }, 30s)) << out.text();
    EXPECT_TRUE(out.contains("BREAK Received from 0xb0b0003")) << out.text();
  }
  EXPECT_EQ(rig_->board().chip().reset_count(), resets);
  EXPECT_NE(state(), RF_LINK_ESTABLISHED);
}

TEST_F(RfLinkTest, SameIdTwiceGivesOneStationAtTheLaterSlot) {
  ASSERT_EQ(rf_slave_init(kChipId), 0);
  const uint32_t ids[] = {kMaster, 0, kMaster};
  ASSERT_EQ(rf_set_remote_id(ids, 3), 0);
  RfLinkTaskCtx *l = rf_link_ctx();
  {
    std::lock_guard lock(l->table_mu);
    EXPECT_EQ(l->table.size(), 1u);
  }
  ASSERT_NE(rf_find_station(*l, kMaster), nullptr);
  EXPECT_EQ(rf_find_station(*l, kMaster)->slot_index, 1);
  // The chip's master id is the first id.
  EXPECT_EQ(rig_->board().chip().reg(0x0C), kMaster);
  // A new list replaces the stations.
  const uint32_t other = 0x0B0B0009;
  ASSERT_EQ(rf_set_remote_id(&other, 1), 0);
  EXPECT_EQ(rf_find_station(*l, kMaster), nullptr);
  EXPECT_NE(rf_find_station(*l, other), nullptr);
  EXPECT_EQ(rf_get_link_status(kMaster), 0);
}

TEST_F(RfLinkTest, ReinitialiseAndHoppingTableRestartTheChip) {
  init();
  master_->start();
  ASSERT_TRUE(linked());
  int resets = rig_->board().chip().reset_count();
  EXPECT_EQ(rf_setopt(RF_OPT_REINIT, nullptr, 0), 0);
  EXPECT_EQ(rig_->board().chip().reset_count(), resets + 1);  // done before the request returns
  EXPECT_TRUE(linked());

  std::array<uint8_t, 80> table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(40 + i % 50);
  EXPECT_EQ(rf_setopt(RF_OPT_HOPPING_TABLE, reinterpret_cast<const uint32_t *>(table.data()), 80), 0);
  EXPECT_EQ(rig_->board().chip().reset_count(), resets + 2);
  auto port = rig_->board().chip().port(0x1C);
  ASSERT_GE(port.size(), 80u);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), port.end() - 80));
  std::array<uint8_t, 80> back{};
  uint32_t len = 80;
  EXPECT_EQ(rf_getopt(RF_OPT_HOPPING_TABLE, reinterpret_cast<uint32_t *>(back.data()), &len), 0);
  EXPECT_EQ(back, table);
  EXPECT_TRUE(linked());
}

class ReceiveFaultLinkTest : public RfLinkTest {
 protected:
  std::unique_ptr<radio::Radio> make_radio(const air::AirConfig &c) override {
    auto r = std::make_unique<vantrx_test::PhantomRadio>(c);
    phantom_ = r.get();
    return r;
  }
  vantrx_test::PhantomRadio *phantom_ = nullptr;
};

// A receive fault of the driver (management receives fail with -EIO until a
// reset): the link thread drops the link and restarts the chip.
TEST_F(ReceiveFaultLinkTest, ReceiveFaultRestartsTheChip) {
  init();
  master_->start();
  ASSERT_TRUE(linked());
  int resets = rig_->board().chip().reset_count();
  phantom_->armed = true;
  EXPECT_TRUE(test::wait_for([&] { return rig_->board().chip().reset_count() > resets; }, kLinkUpWait));
  EXPECT_TRUE(linked());
}

TEST_F(RfLinkTest, CleanupThenInitialiseAgain) {
  init();
  master_->start();
  ASSERT_TRUE(linked());
  rf_cleanup();
  EXPECT_EQ(rf_get_link_status(kMaster), 0);
  EXPECT_EQ(rf_set_remote_id(&kMaster, 1), -1);
  rf_cleanup();  // nothing to do
  init();
  EXPECT_TRUE(linked());
}

}  // namespace
}  // namespace camd::rflink_test
