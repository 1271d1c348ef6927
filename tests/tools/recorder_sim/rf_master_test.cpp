// The recorder simulator's RF master against a scripted camera on the air:
// what it puts on the air, what it acknowledges, and the master side of
// pairing.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "air_peer.h"
#include "rf_master.h"
#include "wait_until.h"
#include "temp_root.h"

namespace camd::recsim {
namespace {

using namespace std::chrono_literals;
constexpr uint32_t kMasterId = 0x0B0B0001;
constexpr uint32_t kCamera = 0x0C0A0001;

// A real master faces an AirPeer as its camera. SetUp() does not start the master, so each test
// can first choose what it sends. Events may arrive while a test reads them, hence mu around the
// list.
class RfMasterTest : public test::RootTest {
 protected:
  void SetUp() override {
    MasterSettings s;
    s.id = kMasterId;
    s.broadcast_period_ms = 100;
    s.poll_period_ms = 100;
    s.pairing_period_ms = 50;
    master = std::make_unique<RfMaster>(s);
    master->connect(camera.port());
    camera.connect(master->port());
    master->add_station(kCamera);
    master->set_event_sink([this](const MasterEvent &e) {
      std::lock_guard lk(mu);
      events.push_back(e);
    });
  }
  // Destroys the master while mu and events still exist. They are declared after it and would
  // otherwise go first, leaving the event sink with nothing to write to.
  void TearDown() override { master.reset(); }

  // The next packet of the given header type the camera hears.
  std::optional<air::AirPeer::Heard> next(uint8_t type, std::chrono::milliseconds limit = 5s) {
    // Packets of other types are taken off the queue and dropped, so the order of next() calls
    // must follow the order on the air.
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto h = camera.wait_packet(100ms);
      if (h && h->type == type) return h;
    }
    return std::nullopt;
  }
  size_t count(MasterEventKind k) {
    std::lock_guard lk(mu);
    size_t n = 0;
    for (const auto &e : events) n += e.kind == k;
    return n;
  }
  template <typename Pred>
  static bool soon(Pred p) {
    return test::wait_until(p, 20s);
  }
  // Low byte first; the command stands at offset 0 of a management body and its seqn at offset 2.
  static uint16_t le16(const std::vector<uint8_t> &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

  air::AirPeer camera{kCamera};
  std::unique_ptr<RfMaster> master;
  std::mutex mu;
  std::vector<MasterEvent> events;
};

TEST_F(RfMasterTest, BeaconsAndPollsWithSlotAndFlags) {
  master->start();
  auto beacon = next(uint8_t(air::AirType::kBeacon));
  ASSERT_TRUE(beacon.has_value());
  EXPECT_EQ(beacon->src, kMasterId);
  EXPECT_EQ(beacon->dst, 0u);
  EXPECT_EQ(beacon->head.rf_channel, 0);
  auto poll = next(uint8_t(air::AirType::kMgmt));
  ASSERT_TRUE(poll.has_value());
  EXPECT_EQ(poll->dst, kCamera);
  EXPECT_TRUE(poll->ack_request);
  ASSERT_EQ(poll->body.size(), sizeof(air::AirMgmt));
  EXPECT_EQ(le16(poll->body, 0), uint16_t(air::MgmtCommand::kPoll));
  EXPECT_EQ(poll->body[4], 0);   // slot index of the first station
  EXPECT_EQ(poll->body[5], 15);  // slot flags
  // The camera acknowledged it (its AirPeer does): the master's view is up.
  // The event is delivered after the view changed, outside the master's lock.
  EXPECT_TRUE(soon([&] { return master->station(kCamera)->linked; }));
  EXPECT_TRUE(soon([&] { return count(MasterEventKind::kLinkUp) >= 1u; }));
  // Consecutive polls count their seqn up.
  auto second = next(uint8_t(air::AirType::kMgmt));
  ASSERT_TRUE(second.has_value());
  // The cast lets the count wrap from 65535 to 0. No poll may be skipped between the two, which
  // holds because next() takes them in the order heard.
  EXPECT_EQ(le16(second->body, 2), uint16_t(le16(poll->body, 2) + 1));
}

TEST_F(RfMasterTest, TouchIsAcknowledgedAtTheAirLevelAndCounted) {
  // With beacons and polls off, the touch is the only traffic and its event the last one noted.
  master->set_beacons(false);
  master->set_polls(false);
  master->start();
  // Command 6, then seqn 0x1234 with its low byte first, which the event text shows as 4660.
  std::vector<uint8_t> touch{6, 0, 0x34, 0x12};
  uint32_t seq = camera.send_packet(uint8_t(air::AirType::kMgmt), kMasterId, touch, {.ack_request = true});
  EXPECT_TRUE(camera.wait_acked(seq, 5s));
  ASSERT_TRUE(soon([&] { return master->stats().touches > 0; }));
  EXPECT_EQ(master->station(kCamera)->touches, 1u);
  {
    std::lock_guard lk(mu);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(describe(events.back()), "touch from 0xc0a0001, seqn 4660");
  }
  // Without ACKs (a silent master) the same TOUCH goes unanswered.
  master->set_acks(false);
  seq = camera.send_packet(uint8_t(air::AirType::kMgmt), kMasterId, touch, {.ack_request = true});
  // The wait is short because the expected outcome is that nothing comes.
  EXPECT_FALSE(camera.wait_acked(seq, 300ms));
}

TEST_F(RfMasterTest, StopBreakAndDataOnDemand) {
  // Without polls, which are of the same packet type, the next management packet is sure to be the
  // command just sent.
  master->set_beacons(false);
  master->set_polls(false);
  std::vector<uint8_t> got;
  std::mutex got_mu;
  master->set_data_handler([&](uint8_t type, uint32_t src, std::span<const uint8_t> p) {
    std::lock_guard lk(got_mu);
    // The handler gets the data without its length field, as the comparison at the end shows.
    if (type == 13 && src == kCamera) got.assign(p.begin(), p.end());
  });
  master->start();
  master->send_stop(kCamera);
  auto stop = next(uint8_t(air::AirType::kMgmt));
  ASSERT_TRUE(stop.has_value());
  ASSERT_EQ(stop->body.size(), air::kMgmtShortLen);
  EXPECT_EQ(le16(stop->body, 0), uint16_t(air::MgmtCommand::kStop));
  master->send_break(kCamera);
  auto brk = next(uint8_t(air::AirType::kMgmt));
  ASSERT_TRUE(brk.has_value());
  EXPECT_EQ(le16(brk->body, 0), uint16_t(air::MgmtCommand::kBreak));
  // Different commands share one seqn count: the break carries the stop's number plus one.
  EXPECT_EQ(le16(brk->body, 2), uint16_t(le16(stop->body, 2) + 1));

  std::vector<uint8_t> payload{1, 2, 3, 4, 5};
  master->send_data(13, kCamera, payload, true);
  auto data = next(13);
  ASSERT_TRUE(data.has_value());
  // The length counts its own two bytes: 2 + 5 = 7.
  EXPECT_EQ(le16(data->body, 0), 7);
  EXPECT_EQ(std::vector<uint8_t>(data->body.begin() + 2, data->body.end()), payload);

  // The camera's data, padded behind its length field as a chip pads it.
  std::vector<uint8_t> body{5, 0, 9, 8, 7, 0, 0, 0, 0};
  camera.send_packet(13, kMasterId, body, {.ack_request = true});
  EXPECT_TRUE(soon([&] {
    std::lock_guard lk(got_mu);
    return !got.empty();
  }));
  std::lock_guard lk(got_mu);
  EXPECT_EQ(got, (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(RfMasterTest, PairingBeaconsUntilAnsweredThenUserData) {
  // Pairing runs on a channel of its own; listening elsewhere, the camera would miss the beacons.
  camera.listen(air::kPairingChannel);
  master->start_pairing(0x12, {0xAA, 0xBB});
  master->start();
  auto b = next(0);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->head.rf_channel, air::kPairingChannel);
  // The 0x12 given to start_pairing() becomes the top byte of the source address, with the rest
  // all ones. The camera's answers below use the same top byte and end in FE.
  EXPECT_EQ(b->src, 0x12FFFFFFu);
  ASSERT_EQ(b->body.size(), sizeof(air::AirPairing));
  air::AirPairing p;
  std::memcpy(&p, b->body.data(), sizeof(p));
  EXPECT_EQ(p.command, air::kPairingBeacon);
  EXPECT_EQ(p.kind, air::kPairingSys);
  EXPECT_NE(p.session_id, 0u);
  EXPECT_EQ(p.session_id, master->pairing_session());

  // Another session's answer does not count; the right one does.
  air::AirPairing r = MasterPairing::packet(p.session_id + 1, air::kPairingResponse, air::kPairingSys, 1, {}, 0);
  air::PeerSendOptions o{.rf_channel = air::kPairingChannel, .src = 0x12FFFFFE};
  camera.send_packet(0, 0, {reinterpret_cast<uint8_t *>(&r), sizeof(r)}, o);
  EXPECT_TRUE(soon([&] { return count(MasterEventKind::kPairingMismatch) >= 1u; }));
  EXPECT_FALSE(master->pairing_answered());
  r.session_id = p.session_id;
  camera.send_packet(0, 0, {reinterpret_cast<uint8_t *>(&r), sizeof(r)}, o);

  // Then the master's USER data, repeated until the camera's comes.
  std::optional<air::AirPeer::Heard> user;
  // Beacons sent before the answer may still be queued, so up to 50 packets are looked through.
  // Byte 10 of the body is the kind, which tells user data from the beacon's kPairingSys.
  for (int i = 0; i < 50 && !user; ++i) {
    auto h = next(0, 1s);
    if (h && h->body.size() == sizeof(p) && h->body[10] == air::kPairingUser) user = h;
  }
  ASSERT_TRUE(user.has_value());
  std::memcpy(&p, user->body.data(), sizeof(p));
  // The two bytes given to start_pairing() come back as the user data.
  EXPECT_EQ(p.data_length, 2);
  EXPECT_EQ(p.data[0], 0xAA);
  EXPECT_EQ(p.data[1], 0xBB);
  EXPECT_TRUE(master->pairing_answered());

  air::AirPairing u = MasterPairing::packet(p.session_id, air::kPairingResponse, air::kPairingUser, 2, {1, 2, 3}, 3);
  camera.send_packet(0, 0, {reinterpret_cast<uint8_t *>(&u), sizeof(u)}, o);
  std::optional<std::vector<uint8_t>> got;
  // The value is stored inside the condition, so the test needs no second take_pairing_data()
  // after the one that succeeded.
  ASSERT_TRUE(soon([&] { return (got = master->take_pairing_data()).has_value(); }));
  EXPECT_EQ(*got, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(RfMasterTest, PoweredOffMasterIsGoneFromTheAir) {
  master->start();
  ASSERT_TRUE(next(0).has_value());
  master->set_powered(false);
  // Lets packets already under way arrive, and the loop below then empties the camera's queue. The
  // 500 ms of silence after it would have held five beacons at a period of 100 ms.
  std::this_thread::sleep_for(300ms);
  while (camera.wait_packet(0ms)) {
  }
  EXPECT_FALSE(camera.wait_packet(500ms).has_value());
  std::vector<uint8_t> touch{6, 0, 1, 0};
  // Powered off, the master must not acknowledge either, unlike one that has only its beacons and
  // polls turned off.
  EXPECT_FALSE(camera.wait_acked(
      camera.send_packet(uint8_t(air::AirType::kMgmt), kMasterId, touch, {.ack_request = true}), 300ms));
  master->set_powered(true);
  EXPECT_TRUE(next(0).has_value());
  // One event for switching off and one for switching on.
  EXPECT_EQ(count(MasterEventKind::kPower), 2u);
}

}  // namespace
}  // namespace camd::recsim
