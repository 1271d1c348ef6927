// A long run of traffic on all four channels in both directions over a lossy
// air: every packet that the far end acknowledged reached the camera intact,
// every packet the driver reports as acknowledged reached the far end intact,
// a packet is reported as not acknowledged only for a loss the air made, and
// the buffer pools and queues end as they started. All of it holds however
// busy the machine is; how much gets through per second is measured in
// bench/driver.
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
  // Packets the chip took in and the camera's receivers have not read yet. The
  // far end keeps fewer than the chip's RX FIFO holds, as the recorder's link
  // paces itself, so that neither the FIFO nor the driver's receive pool runs
  // full however long the receivers are held back.
  constexpr uint64_t kPeerWindow = 4;
  // The test's own waits: long enough for a loaded sanitizer run, they end as
  // soon as what they wait for is there.
  constexpr uint32_t kSendWaitMs = 30000;
  constexpr auto kAnswerWait = 30s;
  constexpr auto kDrainWait = 60s;

  std::mutex mu;
  std::set<Bytes> camera_acked;  // the driver said ACK
  std::set<Bytes> peer_heard;    // intact at the far end
  std::set<Bytes> camera_got;    // delivered to the camera's receivers
  std::map<uint32_t, Bytes> peer_sent;
  // Sequence numbers of the peer's packets the chip acknowledged, noted as the
  // answers come: the peer remembers only its latest answers.
  std::set<uint32_t> peer_acks;
  std::atomic<uint64_t> camera_reads{0};
  std::atomic<int> camera_sent{0};
  std::atomic<int> overruns{0};
  std::atomic<int> send_errors{0};
  std::atomic<bool> stop_rx{false}, stop_peer{false};

  std::vector<std::thread> senders, others;
  for (int chan = 0; chan < 4; ++chan) {
    senders.emplace_back([&, chan] {  // camera sender
      std::mt19937 rng(100 + chan);
      for (int n = 0; n < kCameraPackets; ++n) {
        Bytes body = make_body(1, chan, n, rng);
        TxResult r = send(chan, body, 1, true, kSendWaitMs);
        if (r.rc != 0) {
          ++send_errors;
          continue;
        }
        ++camera_sent;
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
        ++camera_reads;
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
  // Taken into the chip's RX FIFO and neither flushed nor read by a receiver.
  auto unread = [&] {
    uint64_t reads = camera_reads;
    radio::RadioStats s = radio_->stats();
    return s.rx_packets - s.rx_flushed - reads;
  };
  std::atomic<int> unanswered{0}, window_stuck{0};
  std::thread peer_sender([&] {
    std::mt19937 rng(5);
    for (int n = 0; n < kPeerPackets; ++n) {
      if (!eventually([&] { return unread() < kPeerWindow; }, kDrainWait)) ++window_stuck;
      int chan = n % 4;
      Bytes body = make_body(2, chan, n, rng);
      air::PeerSendOptions o;
      o.ack_request = true;
      uint32_t seq = peer_->send_packet(kTypeOf[chan], kChipId, body, o);
      {
        std::lock_guard lk(mu);
        peer_sent[seq] = std::move(body);
      }
      // The chip answers every packet that reached it; the air may lose it.
      std::optional<bool> answer = peer_->wait_answer(seq, kAnswerWait);
      if (!answer) {
        ++unanswered;
      } else if (*answer) {
        std::lock_guard lk(mu);
        peer_acks.insert(seq);
      }
    }
  });

  for (auto &t : senders) t.join();
  peer_sender.join();
  // Let the last packets drain: until everything acknowledged either way has
  // been collected, then stop the receivers and the listener.
  auto drained = [&] {
    std::lock_guard lk(mu);
    for (const Bytes &b : camera_acked)
      if (!peer_heard.count(b)) return false;
    for (auto &[seq, body] : peer_sent)
      if (!camera_got.count(body) && peer_acks.count(seq)) return false;
    return true;
  };
  for (auto end = std::chrono::steady_clock::now() + kDrainWait; !drained() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(20ms);
  stop_rx = true;
  stop_peer = true;
  for (auto &t : others) t.join();

  EXPECT_EQ(send_errors.load(), 0);
  EXPECT_EQ(overruns.load(), 0);
  EXPECT_EQ(unanswered.load(), 0);
  EXPECT_EQ(window_stuck.load(), 0) << "packets the driver took and never delivered";
  size_t peer_acked = 0;
  for (auto &[seq, body] : peer_sent) {
    if (!peer_acks.count(seq)) continue;
    ++peer_acked;
    EXPECT_TRUE(camera_got.count(body)) << "acknowledged by the chip, lost by the driver: seq " << seq;
  }
  for (const Bytes &b : camera_acked)
    EXPECT_TRUE(peer_heard.count(b)) << "reported as acknowledged, not heard: chan " << int(b[1]) << " #"
                                     << (b[2] << 8 | b[3]);
  // Every packet not acknowledged was lost or damaged on the way, or its ACK
  // was lost: a late thread never turns an ACK into a NACK. (Each end's loss
  // count holds its lost data packets and its lost ACKs together, so both
  // bounds are loose; a delay taken for a loss breaks them at once.)
  air::AirLink::Counters chip = radio_->air().counters(), peer = peer_->link().counters();
  EXPECT_LE(size_t(camera_sent) - camera_acked.size(), chip.lost + chip.damaged + peer.lost);
  EXPECT_LE(peer_sent.size() - peer_acked, peer.lost + peer.damaged + chip.lost);
  std::printf("camera acked %zu of %d, peer acked %zu of %zu; chip link lost %llu damaged %llu, peer link "
              "lost %llu damaged %llu\n%s",
              camera_acked.size(), camera_sent.load(), peer_acked, peer_sent.size(), (unsigned long long)chip.lost,
              (unsigned long long)chip.damaged, (unsigned long long)peer.lost, (unsigned long long)peer.damaged,
              info().c_str());
  EXPECT_TRUE(eventually([&] { return idle(); }, 30s)) << info();
}

}  // namespace
}  // namespace camd::vantrx_test
