// A long run of traffic on all four channels in both directions over a lossy
// air: every packet that the far end acknowledged reached the camera intact,
// every packet the driver reports as acknowledged reached the far end intact,
// and the buffer pools and queues end as they started.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "vantrx_link_fixture.h"

namespace camd::vantrx_test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A body that names its direction, channel and number, so that every packet is unique.
Bytes make_body(uint8_t dir, int chan, int n, std::mt19937 &rng) {
  size_t len = 8 + rng() % 400;
  Bytes b(len);
  b[0] = dir;
  b[1] = uint8_t(chan);
  b[2] = uint8_t(n >> 8);
  b[3] = uint8_t(n);
  for (size_t i = 4; i < len; ++i) b[i] = uint8_t(rng());
  return b;
}

class SoakTest : public LinkTest {
 protected:
  LinkOptions options() const override {
    LinkOptions o;
    // Four senders keep up to four packets waiting for their reports, and the
    // driver completes the oldest one as NACK itself as soon as a third one is
    // sent without a report in the same status, two slots after the first.
    // Each report must therefore come well before that, as a real chip's does
    // (its ACK window ends inside the slot): a report that comes after the
    // driver's own completion is taken for the next packet, and every later
    // packet gets its predecessor's ACK or NACK. The window is kept well inside
    // the slot, and two slots leave some 18 ms behind it, so that a loaded
    // machine (a sanitizer build among other tests, two cores) does not stretch
    // a report past them.
    o.slot_us = 12000;
    o.ack_timeout_us = 6000;
    o.chip_air.loss = 0.05;
    o.chip_air.bit_error = 0.02;
    o.chip_air.seed = 7;
    o.peer_air.loss = 0.05;
    o.peer_air.bit_error = 0.02;
    o.peer_air.seed = 11;
    return o;
  }
};

TEST_F(SoakTest, EveryAcknowledgedPacketArrivesIntactAndNothingLeaks) {
  constexpr int kCameraPackets = 250;  // per channel
  constexpr int kPeerPackets = 1400;   // over the four channels

  std::mutex mu;
  std::set<Bytes> camera_acked;  // the driver said ACK
  std::set<Bytes> peer_heard;    // intact at the far end
  std::set<Bytes> camera_got;    // delivered to the camera's receivers
  std::map<uint32_t, Bytes> peer_sent;
  std::atomic<int> overruns{0};
  std::atomic<int> send_errors{0};
  std::atomic<bool> stop_rx{false}, stop_peer{false};

  std::vector<std::thread> senders, others;
  for (int chan = 0; chan < 4; ++chan) {
    senders.emplace_back([&, chan] {  // camera sender
      std::mt19937 rng(100 + chan);
      for (int n = 0; n < kCameraPackets; ++n) {
        Bytes body = make_body(1, chan, n, rng);
        TxResult r = send(chan, body, 1, true, 2000);
        if (r.rc != 0) {
          ++send_errors;
          continue;
        }
        vantrx_ack_list l = ack_list(main_, kAckCode[chan]);
        if (l.count == 1 && (l.ack_history & 1u) != 0) {
          std::lock_guard lk(mu);
          camera_acked.insert(body);
        }
      }
    });
    others.emplace_back([&, chan] {  // camera receiver
      while (!stop_rx) {
        RxResult r = receive(main_, kRxCode[chan], 20);
        if (r.rc != 0) continue;
        if (r.desc.overrun) ++overruns;
        if ((r.bytes[0] & 0x60) != 0) continue;  // HEC or CRC error reported by the chip
        std::lock_guard lk(mu);
        camera_got.insert(r.body());
      }
    });
  }
  others.emplace_back([&] {  // far end listener
    while (!stop_peer) {
      auto h = peer_->wait_packet(20ms);
      if (!h || h->crc_bad || h->hec_bad) continue;
      std::lock_guard lk(mu);
      peer_heard.insert(h->body);
    }
  });
  std::thread peer_sender([&] {
    std::mt19937 rng(5);
    for (int n = 0; n < kPeerPackets; ++n) {
      int chan = n % 4;
      Bytes body = make_body(2, chan, n, rng);
      air::PeerSendOptions o;
      o.ack_request = true;
      uint32_t seq = peer_->send_packet(kTypeOf[chan], kChipId, body, o);
      {
        std::lock_guard lk(mu);
        peer_sent[seq] = std::move(body);
      }
      // Paced by the ACKs, as the recorder sends: a busy machine slows the
      // peer down instead of overflowing the chip's receive FIFO.
      peer_->wait_acked(seq, 10ms);
    }
  });

  for (auto &t : senders) t.join();
  peer_sender.join();
  // Let the last packets drain: until everything acknowledged either way has
  // been collected (a busy machine may hold the receivers back for a while),
  // then stop the receivers and the listener.
  auto drained = [&] {
    std::lock_guard lk(mu);
    for (const Bytes &b : camera_acked)
      if (!peer_heard.count(b)) return false;
    for (auto &[seq, body] : peer_sent)
      if (!camera_got.count(body) && peer_->wait_acked(seq, 0ms)) return false;
    return true;
  };
  for (auto end = std::chrono::steady_clock::now() + 10s; !drained() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(20ms);
  stop_rx = true;
  stop_peer = true;
  for (auto &t : others) t.join();

  EXPECT_EQ(send_errors.load(), 0);
  EXPECT_EQ(overruns.load(), 0);
  size_t peer_acked = 0;
  for (auto &[seq, body] : peer_sent) {
    if (!peer_->wait_acked(seq, 0ms)) continue;
    ++peer_acked;
    EXPECT_TRUE(camera_got.count(body)) << "acknowledged by the chip, lost by the driver: seq " << seq;
  }
  for (const Bytes &b : camera_acked)
    EXPECT_TRUE(peer_heard.count(b)) << "reported as acknowledged, not heard: chan " << int(b[1]) << " #"
                                     << (b[2] << 8 | b[3]);
  // The run did carry traffic despite the losses.
  EXPECT_GT(camera_acked.size(), size_t(4 * kCameraPackets / 2));
  EXPECT_GT(peer_acked, size_t(kPeerPackets / 2));
  std::printf("camera acked %zu of %d, peer acked %zu of %d, radio acks %llu nacks %llu\n%s", camera_acked.size(),
              4 * kCameraPackets, peer_acked, kPeerPackets, (unsigned long long)radio_->stats().acks,
              (unsigned long long)radio_->stats().nacks, info().c_str());
  EXPECT_TRUE(eventually([&] { return idle(); })) << info();
}

}  // namespace
}  // namespace camd::vantrx_test
