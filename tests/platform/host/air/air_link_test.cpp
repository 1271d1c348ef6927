/*
 * Runs both ends of a simulated radio in one process and checks order, loss, delay, bit errors and
 * the answers to packets. The lower tests join AirLink objects with set_peer and start them with a
 * receive callback, whose return value decides between an acknowledgement and a refusal. AirPeer
 * works one level up, over a link of its own, and lets a test wait for packets and for answers by
 * sequence number. Callbacks run on the links' threads, so received datagrams pass through an
 * Inbox, which is declared before the links in order to outlive them.
 */
#include "air_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "air_packet.h"
#include "air_peer.h"

namespace camd::air {
namespace {

using namespace std::chrono_literals;

// Collects what one end of the air receives.
struct Inbox {
  // Guards got against the receiving thread. The tests read got without it, but only after wait
  // has seen every datagram they expect.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::vector<uint8_t>> got;
  // Takes a datagram; acknowledges nothing.
  bool put(std::span<const uint8_t> d) {
    std::lock_guard lk(mu);
    // The bytes are copied because the span is only a view of the caller's buffer.
    got.emplace_back(d.begin(), d.end());
    cv.notify_all();
    return false;
  }
  // Returns false when fewer than n datagrams came in time, which the tests also use to show that
  // nothing arrives.
  bool wait(size_t n, std::chrono::milliseconds t) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, t, [&] { return got.size() >= n; });
  }
};

TEST(AirLink, DatagramsArriveWholeAndInOrder) {
  Inbox in;  // outlives the links, whose threads put into it
  AirLink a, b;
  a.set_peer(b.port());
  b.start([&](auto d) { return in.put(d); });
  a.start([](auto) { return false; });
  // The sequence number serves as the marker: 0 to 49 must come out in the same order.
  for (uint32_t i = 0; i < 50; ++i) a.send(build_ack(0, i, 1, 2));
  ASSERT_TRUE(in.wait(50, 2s));
  for (uint32_t i = 0; i < 50; ++i) {
    auto h = parse_header(in.got[i]);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->seq, i);
  }
}

TEST(AirLink, LossDropsEverythingAtOne) {
  AirSettings s;
  s.loss = 1.0;
  Inbox in;
  AirLink a(s), b;
  a.set_peer(b.port());
  b.start([&](auto d) { return in.put(d); });
  a.start([](auto) { return false; });
  for (int i = 0; i < 20; ++i) a.send(build_ack(0, 1, 1, 2));
  EXPECT_FALSE(in.wait(1, 100ms));
  // Loss is decided and counted at the sending end, whose settings ask for it; b runs with the
  // defaults.
  EXPECT_EQ(a.counters().lost, 20u);
}

TEST(AirLink, DelayAndAirTimeHoldPacketsBack) {
  AirSettings s;
  s.rate_bps = 1000000;
  s.delay_us = 30000;
  Inbox in;
  AirLink a(s), b;
  // 1000 bytes are 8000 bits, which take 8 ms at 1,000,000 bits per second.
  EXPECT_EQ(a.air_time(1000), std::chrono::milliseconds(8));
  a.set_peer(b.port());
  b.start([&](auto d) { return in.put(d); });
  a.start([](auto) { return false; });
  auto t0 = AirLink::Clock::now();
  // The AirHeader is added on top of the 1000 bytes because it does not count as air time.
  auto end1 = a.send(std::vector<uint8_t>(sizeof(AirHeader) + 1000, 0)).end;
  auto end2 = a.send(std::vector<uint8_t>(sizeof(AirHeader) + 1000, 0)).end;
  // The second packet waits for the transmitter.
  EXPECT_GE(end2 - end1, a.air_time(1000));
  ASSERT_TRUE(in.wait(1, 2s));
  // Only a lower bound is checked, since a loaded machine may deliver later than the 30 ms delay.
  EXPECT_GE(AirLink::Clock::now() - t0, 30ms);
}

TEST(AirLink, BitErrorsSpoilEveryDataPacketAtOne) {
  AirSettings s;
  s.bit_error = 1.0;
  AirPeer a(1, s), b(2);
  a.connect(b.port());
  b.connect(a.port());
  std::vector<uint8_t> body(64, 0x5A);
  for (int i = 0; i < 10; ++i) a.send_packet(9, 2, body);
  for (int i = 0; i < 10; ++i) {
    auto h = b.wait_packet(2s);
    if (!h) continue;  // a flipped header field makes the datagram unreadable
    EXPECT_TRUE(h->hec_bad || h->crc_bad);
  }
  // Counted at the sender, so all ten are certain here even when the receiver could not read some
  // of them.
  EXPECT_EQ(a.link().counters().damaged, 10u);
}

TEST(AirPeer, AcknowledgesRefusesAndDrops) {
  AirPeer a(1), b(2);
  a.connect(b.port());
  b.connect(a.port());
  std::vector<uint8_t> body(16, 1);
  AirPeer::SendOptions o;
  o.ack_request = true;
  uint32_t s1 = a.send_packet(9, 2, body, o);
  EXPECT_TRUE(a.wait_acked(s1, 2s));
  // Arms b for the next packet, so it has to come before the send.
  b.refuse_next(1);
  uint32_t s2 = a.send_packet(9, 2, body, o);
  // The first wait takes the packet of s1, still queued because only its answer was awaited. The
  // second takes that of s2: a refused packet is delivered all the same.
  ASSERT_TRUE(b.wait_packet(2s));
  ASSERT_TRUE(b.wait_packet(2s));
  EXPECT_EQ(a.wait_answer(s2, 2s), std::optional<bool>(false));
  // A unicast packet without the request is answered all the same.
  uint32_t s4 = a.send_packet(9, 2, body);
  ASSERT_TRUE(b.wait_packet(2s));
  EXPECT_EQ(a.wait_answer(s4, 2s), std::optional<bool>(true));
  b.refuse_next(1);
  uint32_t s5 = a.send_packet(9, 2, body);
  ASSERT_TRUE(b.wait_packet(2s));
  EXPECT_EQ(a.wait_answer(s5, 2s), std::optional<bool>(false));
  // Broadcasts are never acknowledged; dropped packets are not heard.
  uint32_t s3 = a.send_packet(0, 0, body, o);
  ASSERT_TRUE(b.wait_packet(2s));
  // An answer has three outcomes: true for acknowledged, false for refused, and no value when none
  // came. The request flag in o does not change that for a broadcast.
  EXPECT_EQ(a.wait_answer(s3, 50ms), std::nullopt);
  b.drop_next(1);
  a.send_packet(9, 2, body);
  EXPECT_FALSE(b.wait_packet(100ms));
  // Another channel is not heard.
  o.rf_channel = 120;
  a.send_packet(9, 2, body, o);
  EXPECT_FALSE(b.wait_packet(100ms));
  // Once b is tuned to 120, the same send gets through, so the silence before was due to the
  // channel alone.
  b.listen(120);
  a.send_packet(9, 2, body, o);
  EXPECT_TRUE(b.wait_packet(2s));
}


// A data packet from `src` to `dst` with a 16-byte body.
std::vector<uint8_t> data_packet(uint32_t seq, uint32_t src, uint32_t dst, bool ack_request) {
  AirHeader h{};
  h.seq = seq;
  h.src_id = src;
  h.dst_id = dst;
  h.flags = ack_request ? kAirFlagAckRequest : 0;
  AirData hdr{};
  std::vector<uint8_t> body(16, 0x33);
  uint32_t air_len = uint32_t(body.size() + kMacLen);
  hdr.phy[0] = uint8_t(0x80 | (ack_request ? kPhyAckRequest : 0));
  // The length covers body and MAC and is split over two bytes, the high bits here and the low
  // eight in the next.
  hdr.phy[1] = uint8_t(0x90 | (air_len >> 8));
  hdr.phy[2] = uint8_t(air_len);
  return build_data(h, hdr, body);
}

TEST(AirLink, EveryUnicastPacketIsAnsweredOnTheAirsTime) {
  struct Case {
    const char *name;
    bool ack_request;
    uint32_t dst;
    bool receiver_acks;
    // Applied to the settings of b, so the packet arrives but its ACK is lost. The sender then
    // still gets an answer, a kNoAck.
    double answer_loss;      // of the answering end
    bool unreadable;         // a bit error in the PHY length
    std::optional<AirKind> want;
  };
  const Case cases[] = {
      {"acknowledged", true, 2, true, 0, false, AirKind::kAck},
      {"refused", true, 2, false, 0, false, AirKind::kNoAck},
      {"ACK lost on the air", true, 2, true, 1.0, false, AirKind::kNoAck},
      {"PHY header unreadable", true, 2, true, 0, true, AirKind::kNoAck},
      {"broadcast", true, 0, true, 0, false, std::nullopt},
      {"no ACK asked, acknowledged", false, 2, true, 0, false, AirKind::kAck},
      {"no ACK asked, refused", false, 2, false, 0, false, AirKind::kNoAck},
  };
  for (const Case &c : cases) {
    AirSettings bs;
    bs.rate_bps = 1000000;
    bs.delay_us = 3000;
    bs.loss = c.answer_loss;
    Inbox answers;
    AirLink a, b(bs);
    a.set_peer(b.port());
    // Answers travel back to a, so both directions need a peer here.
    b.set_peer(a.port());
    a.start([&](auto d) { return answers.put(d); });
    // A receiver slower than the whole exchange: the answer is timed from the
    // packet's arrival all the same.
    b.start([&](auto d) {
      std::this_thread::sleep_for(50ms);
      return parse_header(d).has_value() && c.receiver_acks;
    });
    auto d = data_packet(7, 1, c.dst, c.ack_request);
    // Flips one bit in the low length byte; the receiver would have accepted the packet, yet the
    // answer must be a kNoAck.
    if (c.unreadable) d[sizeof(AirHeader) + 2] ^= 0x04;
    AirLink::Transmission tx = a.send(d);
    ASSERT_TRUE(tx.on_air) << c.name;
    if (!c.want) {
      EXPECT_FALSE(answers.wait(1, 200ms)) << c.name;
      continue;
    }
    ASSERT_TRUE(answers.wait(1, 5s)) << c.name;
    auto h = parse_header(answers.got[0]);
    ASSERT_TRUE(h) << c.name;
    EXPECT_EQ(AirKind(h->kind), *c.want) << c.name;
    EXPECT_EQ(h->seq, 7u) << c.name;
    EXPECT_EQ(h->dst_id, 1u) << c.name;
    // The expected time is the packet's arrival plus the air time of an ACK plus the 3 ms delay of
    // b. It is computed, not measured, so it can be compared exactly despite the 50 ms sleep.
    EXPECT_EQ(h->arrival_ns, to_air_ns(tx.arrival + b.air_time(AirLink::kAckAirBytes) + 3ms)) << c.name;
  }
}

TEST(AirLink, NobodyListeningIsNotOnTheAir) {
  AirLink a;
  a.start([](auto) { return false; });
  EXPECT_FALSE(a.send(data_packet(1, 1, 2, true)).on_air);
  AirLink b;
  a.set_peer(b.port());
  // Having a peer port is enough to count as on the air; b was never started.
  EXPECT_TRUE(a.send(data_packet(2, 1, 2, true)).on_air);
}

}  // namespace
}  // namespace camd::air
