// Pairing end to end with the recorder simulator as master: the handshake on
// the pairing channel, USER data both ways, and the link with the learned id
// afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "rf_link_fixture.h"

namespace camd::rflink_test {
namespace {

struct Seen {
  std::atomic<int> ready{0};
  std::atomic<int> reads{0};
};
void on_read(void *user) { static_cast<Seen *>(user)->reads++; }
void on_event(int event, void *user) {
  if (event == RF_PAIRING_EVENT_READY) static_cast<Seen *>(user)->ready++;
}

class RfPairingLinkTest : public RfLinkTest {
 protected:
  void SetUp() override {
    RfLinkTest::SetUp();
    ASSERT_EQ(rf_slave_init(kChipId), 0);
    master_->start();
  }
  // Takes one queued USER message (waits for it).
  int receive(uint8_t *buf, uint32_t len) {
    int n = -1;
    test::wait_for([&] { return (n = rf_recv_pairing_data(buf, len)) >= 0; }, kLinkUpWait);
    return n;
  }
  // Sends a pairing packet from the master and waits until the camera's driver
  // has read it. Pairing packets are beacons to the driver, which drops a
  // beacon that follows another within 50 ms: the packets go out spaced.
  void send_heard(const air::AirPairing &p) {
    std::this_thread::sleep_for(200ms);
    unsigned long long before = depths().received;
    master_->send_pairing(p, 0);
    ASSERT_TRUE(test::wait_for([&] { return depths().received > before; }, kLinkUpWait));
  }
  Seen seen;
};

TEST_F(RfPairingLinkTest, PairingExchangesIdsAndTheLinkComesUpWithThem) {
  ASSERT_EQ(rf_start_pairing(on_read, on_event, &seen, 0), 0);
  // The master's data: its id; the camera answers with both.
  std::vector<uint8_t> master_data{0x03, 0x00, 0x0B, 0x0B, 0, 0, 0, 0};
  master_->start_pairing(0, master_data);
  ASSERT_TRUE(test::wait_for([&] { return seen.ready == 1; }, kLinkUpWait));
  EXPECT_TRUE(test::wait_for([&] { return master_->pairing_answered(); }, kLinkUpWait));
  uint8_t buf[8] = {};
  ASSERT_EQ(receive(buf, sizeof(buf)), 8);
  EXPECT_GE(seen.reads, 1);
  uint32_t learned = uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 | uint32_t(buf[3]) << 24;
  EXPECT_EQ(learned, kMaster);
  uint8_t answer[8] = {buf[0], buf[1], buf[2], buf[3], 0x01, 0x00, 0x0A, 0x0C};
  ASSERT_EQ(rf_send_pairing_data(answer, 8), 8);
  std::optional<std::vector<uint8_t>> got;
  ASSERT_TRUE(test::wait_for([&] { return (got = master_->take_pairing_data()).has_value(); }, kLinkUpWait));
  EXPECT_EQ(*got, std::vector<uint8_t>(answer, answer + 8));

  ASSERT_EQ(rf_stop_pairing(), 0);
  master_->stop_pairing();
  ASSERT_EQ(rf_set_remote_id(&learned, 1), 0);
  set_send_timeout(3000);
  EXPECT_TRUE(linked());
}

TEST_F(RfPairingLinkTest, IdGroupSetsThePairingIdsOnTheChipAndTheAir) {
  ASSERT_EQ(rf_start_pairing(on_read, on_event, &seen, 0x12), 0);
  EXPECT_EQ(rig_->board().chip().reg(0x0C), 0x12FFFFFFu);
  EXPECT_EQ(rig_->board().chip().reg(0x0D), 0x12FFFFFEu);
  EXPECT_EQ(rig_->board().chip().reg(0x04), 120u);
  master_->start_pairing(0x12, {});
  EXPECT_TRUE(test::wait_for([&] { return master_->pairing_answered(); }, kLinkUpWait));
  // The camera's ready event runs on its link thread, which may come to it
  // after the master has heard the answer.
  EXPECT_TRUE(test::wait_for([&] { return seen.ready == 1; }, kLinkUpWait));
  ASSERT_EQ(rf_stop_pairing(), 0);
  EXPECT_EQ(rig_->board().chip().reg(0x04), 0u);
  EXPECT_EQ(rig_->board().chip().reg(0x0D), kChipId);
}

TEST_F(RfPairingLinkTest, UserDataIsCutAndDroppedAsThePairingRulesSay) {
  ASSERT_EQ(rf_start_pairing(on_read, on_event, &seen, 0), 0);
  // USER data before the handshake is dropped (it carries the session the
  // master offers next: the first pairing beacon fixes the camera's session).
  constexpr uint32_t kSession = 77;
  air::AirPairing early = recsim::MasterPairing::packet(kSession, air::kPairingBeacon, air::kPairingUser, 1, {1, 2}, 2);
  send_heard(early);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(seen.reads, 0);
  uint8_t buf[128];
  EXPECT_EQ(rf_recv_pairing_data(buf, sizeof(buf)), -1);
  EXPECT_EQ(rf_send_pairing_data(buf, 4), -1);

  master_->start_pairing(0, {}, kSession);
  ASSERT_TRUE(test::wait_for([&] { return seen.ready == 1; }, kLinkUpWait));
  // Answered: the master sends no more pairing beacons of its own.
  ASSERT_TRUE(test::wait_for([&] { return master_->pairing_answered(); }, kLinkUpWait));
  uint32_t session = master_->pairing_session();

  // A length field above 64 gives the 64 data bytes and no more.
  std::vector<uint8_t> full(64);
  for (size_t i = 0; i < full.size(); ++i) full[i] = uint8_t(0x80 + i);
  send_heard(recsim::MasterPairing::packet(session, air::kPairingBeacon, air::kPairingUser, 2, full, 300));
  ASSERT_EQ(receive(buf, sizeof(buf)), 64);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 64), full);

  // Another session's data is dropped, this session's is kept.
  testing::internal::CaptureStdout();
  send_heard(recsim::MasterPairing::packet(session + 1, air::kPairingBeacon, air::kPairingUser, 3, {9}, 1));
  send_heard(recsim::MasterPairing::packet(session, air::kPairingBeacon, air::kPairingUser, 4, {1, 2, 3, 4, 5, 6, 7, 8}, 8));
  // A 4-byte buffer takes 4 of the 8 bytes, and the message is gone.
  int n = receive(buf, 4);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Mismatched session id: " + std::to_string(session + 1) + " != " + std::to_string(session)),
            std::string::npos)
      << log;
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(rf_recv_pairing_data(buf, sizeof(buf)), -1);

  // The camera's USER data is cut to 64 bytes.
  std::vector<uint8_t> hundred(100, 0x33);
  EXPECT_EQ(rf_send_pairing_data(hundred.data(), 100), 64);
  std::optional<std::vector<uint8_t>> got;
  ASSERT_TRUE(test::wait_for([&] { return (got = master_->take_pairing_data()).has_value(); }, kLinkUpWait));
  EXPECT_EQ(*got, std::vector<uint8_t>(64, 0x33));
}

TEST_F(RfPairingLinkTest, CleanupWhilePairingEndsAtOnce) {
  ASSERT_EQ(rf_start_pairing(on_read, on_event, &seen, 0), 0);
  auto t0 = std::chrono::steady_clock::now();
  rf_cleanup();  // no timer runs while pairing: the thread is woken through its pipe
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
  EXPECT_EQ(rf_start_pairing(on_read, on_event, &seen, 0), -1);
}

}  // namespace
}  // namespace camd::rflink_test
