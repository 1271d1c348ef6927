#include "air_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "air_packet.h"
#include "air_peer.h"

namespace camd::air {
namespace {

using namespace std::chrono_literals;

// Collects what one end of the air receives.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::vector<uint8_t>> got;
  void put(std::span<const uint8_t> d) {
    std::lock_guard lk(mu);
    got.emplace_back(d.begin(), d.end());
    cv.notify_all();
  }
  bool wait(size_t n, std::chrono::milliseconds t) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, t, [&] { return got.size() >= n; });
  }
};

TEST(AirLink, DatagramsArriveWholeAndInOrder) {
  AirLink a, b;
  Inbox in;
  a.set_peer(b.port());
  b.start([&](auto d) { in.put(d); });
  a.start([](auto) {});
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
  AirLink a(s), b;
  Inbox in;
  a.set_peer(b.port());
  b.start([&](auto d) { in.put(d); });
  a.start([](auto) {});
  for (int i = 0; i < 20; ++i) a.send(build_ack(0, 1, 1, 2));
  EXPECT_FALSE(in.wait(1, 100ms));
  EXPECT_EQ(a.counters().lost, 20u);
}

TEST(AirLink, DelayAndAirTimeHoldPacketsBack) {
  AirSettings s;
  s.rate_bps = 1000000;
  s.delay_us = 30000;
  AirLink a(s), b;
  EXPECT_EQ(a.air_time(1000), std::chrono::milliseconds(8));
  Inbox in;
  a.set_peer(b.port());
  b.start([&](auto d) { in.put(d); });
  a.start([](auto) {});
  auto t0 = AirLink::Clock::now();
  auto end1 = a.send(std::vector<uint8_t>(1024, 0));
  auto end2 = a.send(std::vector<uint8_t>(1024, 0));
  // The second packet waits for the transmitter.
  EXPECT_GE(end2 - end1, a.air_time(1000));
  ASSERT_TRUE(in.wait(1, 2s));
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
  b.refuse_next(1);
  uint32_t s2 = a.send_packet(9, 2, body, o);
  ASSERT_TRUE(b.wait_packet(2s));
  ASSERT_TRUE(b.wait_packet(2s));
  EXPECT_FALSE(a.wait_acked(s2, 50ms));
  // Broadcasts are never acknowledged; dropped packets are not heard.
  uint32_t s3 = a.send_packet(0, 0, body, o);
  ASSERT_TRUE(b.wait_packet(2s));
  EXPECT_FALSE(a.wait_acked(s3, 50ms));
  b.drop_next(1);
  a.send_packet(9, 2, body);
  EXPECT_FALSE(b.wait_packet(100ms));
  // Another channel is not heard.
  o.rf_channel = 120;
  a.send_packet(9, 2, body, o);
  EXPECT_FALSE(b.wait_packet(100ms));
  b.listen(120);
  a.send_packet(9, 2, body, o);
  EXPECT_TRUE(b.wait_packet(2s));
}

}  // namespace
}  // namespace camd::air
