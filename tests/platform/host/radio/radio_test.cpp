#include "radio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstring>
#include <thread>

#include "air_peer.h"

namespace camd::radio {
namespace {

using namespace std::chrono_literals;
using air::AirPeer;

constexpr uint32_t kChipId = 0x0A0B0C0D;
constexpr uint32_t kPeerId = 0x01020304;

template <typename Pred>
bool eventually(Pred p, std::chrono::milliseconds t = 2s) {
  auto end = std::chrono::steady_clock::now() + t;
  while (std::chrono::steady_clock::now() < end) {
    if (p()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return p();
}

// Waits for an ACK or NACK report, clears it and tells which.
std::optional<bool> take_report_of(Radio &radio) {
  auto status = [&] { return uint8_t(*radio.read_register(kRegStatus)); };
  if (!eventually([&] { return status() & (kStatusAck | kStatusNack); }, 10s)) return std::nullopt;
  uint8_t s = status();
  radio.register_written(kRegStatus, s & (kStatusAck | kStatusNack), 1);
  return (s & kStatusAck) != 0;
}

struct Line : chip::ChipLines {
  std::atomic<bool> active{false};
  std::atomic<int> changes{0};
  void set_interrupt(bool a) override {
    active = a;
    ++changes;
  }
};

// The bytes the driver writes behind the 0x1F command.
std::vector<uint8_t> frame(uint8_t type, uint32_t dst, const std::vector<uint8_t> &body,
                                  bool ack) {
  uint32_t air_len = uint32_t(body.size() + air::kMacLen);
  std::vector<uint8_t> f(24 + body.size() + 3, 0xEE);  // a little slot garbage behind
  std::memset(f.data(), 0, 24);
  f[0] = uint8_t(0x80 | (ack ? 0x08 : 0));
  f[1] = uint8_t(0x90 | (air_len >> 8));
  f[2] = uint8_t(air_len);
  f[10] = uint8_t(type << 1);
  air::put_be32(&f[11], kChipId);
  air::put_be32(&f[15], dst);
  if (!body.empty()) std::memcpy(f.data() + 24, body.data(), body.size());
  return f;
}

// A chip in TX mode with a long slot, wired to a peer, as the driver would see it.
class RadioTest : public ::testing::Test {
 protected:
  RadioTest() : radio(config()), peer(kPeerId) {
    radio.attach(&line);
    radio.air().set_peer(peer.port());
    peer.connect(radio.air().port());
    radio.register_written(kRegLmacId, kChipId, 4);
    radio.register_written(kRegConfig4, kConfig4TxMode, 1);
    // The first slot starts at once; take it.
    EXPECT_TRUE(eventually([&] { return status() & kStatusTxSlot; }));
    radio.register_written(kRegStatus, kStatusTxSlot, 1);
  }
  static air::AirConfig config() {
    air::AirConfig c;
    c.slot_us = 10'000'000;
    c.ack_timeout_us = 300'000;
    return c;
  }
  uint8_t status() { return uint8_t(*radio.read_register(kRegStatus)); }

  std::optional<bool> take_report() { return take_report_of(radio); }

  // Reads one RX FIFO frame the way the driver does.
  std::vector<uint8_t> read_rx(size_t extra = 0) {
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(radio.rx_fifo_read());
    size_t len = ((out[1] & 0x0F) << 8) | out[2];
    for (size_t i = 0; i < len + 6 + extra; ++i) out.push_back(radio.rx_fifo_read());
    radio.rx_fifo_read_end(out.size());
    return out;
  }

  Line line;
  Radio radio;
  AirPeer peer;
};

TEST_F(RadioTest, SentPacketReachesThePeerAndIsAcknowledged) {
  std::vector<uint8_t> body(100);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i);
  radio.tx_fifo_write(frame(9, kPeerId, body, true));
  auto heard = peer.wait_packet(2s);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->type, 9);
  EXPECT_EQ(heard->src, kChipId);
  EXPECT_EQ(heard->dst, kPeerId);
  EXPECT_EQ(heard->head.src_id, kChipId);
  EXPECT_TRUE(heard->ack_request);
  EXPECT_FALSE(heard->crc_bad);
  EXPECT_EQ(heard->body, body);
  EXPECT_TRUE(eventually([&] { return line.active.load(); }));
  EXPECT_EQ(take_report(), std::optional<bool>(true));
  EXPECT_TRUE(eventually([&] { return !line.active.load(); }));
}

TEST_F(RadioTest, ReportsFollowTheOrderOfSending) {
  struct Case {
    const char *name;
    bool ack_request;
    int refuse;
    bool want;
  };
  const Case cases[] = {
      {"acknowledged", true, 0, true},
      {"refused", true, 1, false},
      {"no ACK asked", false, 0, true},
      {"refused, no ACK asked", false, 1, false},
  };
  // All four in flight at once: the reports come one at a time, oldest first.
  std::vector<uint8_t> body(20, 3);
  for (const Case &c : cases) {
    peer.refuse_next(c.refuse);
    radio.tx_fifo_write(frame(11, kPeerId, body, c.ack_request));
    ASSERT_TRUE(peer.wait_packet(2s)) << c.name;
  }
  for (const Case &c : cases) EXPECT_EQ(take_report(), std::optional<bool>(c.want)) << c.name;
  EXPECT_FALSE(radio.interrupt_active());
}

// A packet whose air body is empty (air length 14): nothing is copied into
// or out of the body, either way.
TEST_F(RadioTest, EmptyBodyPacketGoesBothWays) {
  std::vector<uint8_t> empty;
  std::vector<uint8_t> header_only = frame(9, kPeerId, empty, false);
  header_only.resize(24);
  for (const auto &f : {frame(9, kPeerId, empty, true), header_only}) {
    radio.tx_fifo_write(f);
    auto heard = peer.wait_packet(2s);
    ASSERT_TRUE(heard);
    EXPECT_TRUE(heard->body.empty());
    EXPECT_FALSE(heard->crc_bad);
    EXPECT_EQ(take_report(), std::optional<bool>(true));
  }
  uint32_t seq = peer.send_packet(13, kChipId, empty);
  ASSERT_TRUE(eventually([&] { return status() & kStatusRx; }));
  EXPECT_TRUE(peer.wait_acked(seq, 2s));
  auto rx = read_rx();
  EXPECT_EQ(rx.size(), 10 + 14 + 2u);
  EXPECT_EQ(((rx[1] & 0x0F) << 8) | rx[2], 14 + 2);
  EXPECT_EQ(rx[24], 0xFF);  // CRC-16 of nothing: 0xFFFF
  EXPECT_EQ(rx[25], 0xFF);
}

TEST_F(RadioTest, LostPacketIsReportedAsNack) {
  air::AirSettings s = radio.air().settings();
  s.loss = 1.0;
  radio.air().set_settings(s);
  radio.tx_fifo_write(frame(9, kPeerId, std::vector<uint8_t>(10), true));
  EXPECT_EQ(take_report(), std::optional<bool>(false));
  // A frame too short to hold the header is refused and reported as well.
  radio.tx_fifo_write(std::vector<uint8_t>(5, 0));
  EXPECT_EQ(take_report(), std::optional<bool>(false));
  EXPECT_EQ(radio.stats().tx_bad, 1u);
}

TEST_F(RadioTest, SilentChipReportsNothing) {
  radio.set_reporting(false);
  radio.tx_fifo_write(frame(9, kPeerId, std::vector<uint8_t>(10), true));
  ASSERT_TRUE(peer.wait_packet(2s));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(status() & (kStatusAck | kStatusNack));
  radio.set_reporting(true);
  radio.tx_fifo_write(frame(9, kPeerId, std::vector<uint8_t>(10), false));
  EXPECT_EQ(take_report(), std::optional<bool>(true));
}

TEST_F(RadioTest, ReceivedPacketIsReadInTheReceiveLayout) {
  std::vector<uint8_t> body(733);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 3);
  air::PeerSendOptions o;
  o.ack_request = true;
  uint32_t seq = peer.send_packet(13, kChipId, body, o);
  ASSERT_TRUE(eventually([&] { return status() & kStatusRx; }));
  EXPECT_TRUE(eventually([&] { return line.active.load(); }));
  EXPECT_TRUE(peer.wait_acked(seq, 2s));
  auto rx = read_rx();
  size_t len = ((rx[1] & 0x0F) << 8) | rx[2];
  EXPECT_EQ(len, body.size() + 14 + 2);  // air length + CRC
  EXPECT_EQ(rx[0], 0x80 | 13);
  EXPECT_EQ(rx[1] >> 4, 9);
  EXPECT_EQ(rx.size(), len + 10);
  EXPECT_EQ(air::mac_src(rx.data() + 10), kPeerId);
  EXPECT_TRUE(std::equal(body.begin(), body.end(), rx.begin() + 24));
  uint16_t crc = air::crc16(body);
  EXPECT_EQ(rx[rx.size() - 2], crc >> 8);
  EXPECT_EQ(rx[rx.size() - 1], crc & 0xFF);
  EXPECT_FALSE(status() & kStatusRx);
  EXPECT_TRUE(eventually([&] { return !line.active.load(); }));
}

TEST_F(RadioTest, DamagedPacketsCarryErrorBitsAndAreNotAcknowledged) {
  struct Case {
    const char *name;
    bool bad_crc, bad_hec;
    uint8_t bits;
  };
  const Case cases[] = {
      {"crc", true, false, 0x20},
      {"hec", false, true, 0x40},
      {"both", true, true, 0x60},
  };
  for (const Case &c : cases) {
    air::PeerSendOptions o;
    o.ack_request = true;
    o.bad_crc = c.bad_crc;
    o.bad_hec = c.bad_hec;
    uint32_t seq = peer.send_packet(9, kChipId, std::vector<uint8_t>(8, 1), o);
    ASSERT_TRUE(eventually([&] { return status() & kStatusRx; })) << c.name;
    auto rx = read_rx();
    EXPECT_EQ(rx[0], 0x80 | c.bits | 9) << c.name;
    EXPECT_FALSE(peer.wait_acked(seq, 20ms)) << c.name;
  }
}

TEST_F(RadioTest, OnlyPacketsForThisChipOnItsChannelAreHeard) {
  std::vector<uint8_t> body(8, 1);
  air::PeerSendOptions other_channel;
  other_channel.rf_channel = 120;
  peer.send_packet(9, kChipId, body, other_channel);
  peer.send_packet(9, 0x99, body);
  peer.send_raw(std::vector<uint8_t>(30, 0x55));  // not an air packet
  peer.send_packet(5, 0, body);                    // broadcast: heard
  ASSERT_TRUE(eventually([&] { return radio.stats().rx_packets == 1; }));
  EXPECT_TRUE(eventually([&] { return radio.stats().rx_ignored == 2 && radio.stats().rx_bad == 1; }));
  EXPECT_EQ(read_rx()[0], 0x80 | 5);
  // Pairing moves the chip to channel 120.
  radio.register_written(kRegRfCh, 120, 1);
  peer.send_packet(9, kChipId, body, other_channel);
  EXPECT_TRUE(eventually([&] { return status() & kStatusRx; }));
}

TEST_F(RadioTest, FullFifoDropsAndRefusesTheAck) {
  air::PeerSendOptions o;
  o.ack_request = true;
  std::vector<uint32_t> seqs;
  for (size_t i = 0; i < Radio::kDefaultRxFifoPackets + 1; ++i)
    seqs.push_back(peer.send_packet(9, kChipId, std::vector<uint8_t>(4, uint8_t(i)), o));
  ASSERT_TRUE(eventually([&] { return radio.stats().rx_overflow == 1; }));
  EXPECT_TRUE(peer.wait_acked(seqs.front(), 1s));
  EXPECT_FALSE(peer.wait_acked(seqs.back(), 20ms));
  // Register 0x7C with a flush bit empties the FIFO.
  uint32_t ctl = *radio.read_register(kRegRxFifoCtl);
  radio.register_written(kRegRxFifoCtl, ctl | 0x20, 1);
  radio.register_written(kRegRxFifoCtl, ctl, 1);
  EXPECT_FALSE(status() & kStatusRx);
  EXPECT_EQ(radio.stats().rx_flushed, Radio::kDefaultRxFifoPackets);
}

TEST_F(RadioTest, ReadingPastThePacketGivesZerosAndEmptyFifoReadsZeros) {
  peer.send_packet(9, kChipId, std::vector<uint8_t>(4, 0xFF));
  ASSERT_TRUE(eventually([&] { return status() & kStatusRx; }));
  auto rx = read_rx(5);
  EXPECT_EQ(rx.size(), 4 + 4 + 14 + 2 + 6 + 5u);
  for (size_t i = rx.size() - 5; i < rx.size(); ++i) EXPECT_EQ(rx[i], 0);
  // Empty FIFO: a head without the payload bit.
  EXPECT_EQ(radio.rx_fifo_read(), 0);
  radio.rx_fifo_read_end(1);
}

TEST_F(RadioTest, BeaconSetsTheTimeStatus) {
  peer.send_beacon(0, 0x1234);
  ASSERT_TRUE(eventually([&] { return *radio.read_register(kRegTimeStatus) & kTimeBeacon; }));
  auto rx = read_rx();
  EXPECT_EQ(rx[0], 0x80);
  radio.register_written(kRegTimeStatus, 0xFF, 1);
  EXPECT_EQ(*radio.read_register(kRegTimeStatus), 0u);
  EXPECT_TRUE(eventually([&] { return !line.active.load(); }));
}

TEST_F(RadioTest, Config3ShowsTheModeBitOutsideTheOpenSlot) {
  EXPECT_EQ(*radio.read_register(kRegConfig3), kConfig3TxMode);
  // Software bits stay; written mode bits are the chip's own.
  radio.register_written(kRegConfig3, 0x01 | kConfig3TxMode, 1);
  EXPECT_EQ(*radio.read_register(kRegConfig3), 0x01u | kConfig3TxMode);
  radio.register_written(kRegConfig3, 0, 1);
  radio.register_written(kRegConfig4, 0, 1);
  EXPECT_EQ(*radio.read_register(kRegConfig3), kConfig3RxMode);
  EXPECT_EQ(radio.read_register(0x05), std::nullopt);
}

TEST(RadioSlots, SlotsOpenAndCloseTheTransmitWindow) {
  air::AirConfig c;
  c.slot_us = 2000;
  Radio radio(c);
  EXPECT_EQ(*radio.read_register(kRegConfig3), 0u);  // no mode yet: no slots
  radio.register_written(kRegConfig4, kConfig4TxMode, 1);
  ASSERT_TRUE(eventually([&] { return *radio.read_register(kRegStatus) & kStatusTxSlot; }));
  EXPECT_EQ(*radio.read_register(kRegConfig3), 0u);  // window open
  radio.register_written(kRegStatus, kStatusTxSlot, 1);
  EXPECT_EQ(*radio.read_register(kRegConfig3), kConfig3TxMode);
  EXPECT_TRUE(eventually([&] { return radio.stats().slots >= 5; }));
  // LMAC_D_SLOT sets the length when the settings do not.
  Radio plain;
  plain.register_written(kRegDSlot, 2500, 2);
  EXPECT_EQ(plain.slot_us(), 2500u);
}

TEST_F(RadioTest, ResetEmptiesEverythingAndStopsSlots) {
  peer.send_packet(9, kChipId, std::vector<uint8_t>(4, 1));
  ASSERT_TRUE(eventually([&] { return line.active.load(); }));
  radio.reset(true);
  EXPECT_FALSE(line.active);
  radio.reset(false);
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(*radio.read_register(kRegConfig3), 0u);
  // Idle until the mode is set again: nothing is heard.
  peer.send_packet(9, kChipId, std::vector<uint8_t>(4, 1));
  EXPECT_TRUE(eventually([&] { return radio.stats().rx_ignored == 1; }));
  EXPECT_FALSE(radio.interrupt_active());
}

// A far end whose receiving thread is held up until the test lets it go, as
// a busy machine may hold it: the answers it owes wait with it.
class HeldFarEnd {
 public:
  explicit HeldFarEnd(const air::AirSettings &s = {}) : link_(s) {
    link_.start([this](std::span<const uint8_t> d) {
      auto h = air::parse_header(d);
      if (!h || air::AirKind(h->kind) != air::AirKind::kData) return false;
      std::unique_lock lk(mu_);
      ++heard_;
      cv_.notify_all();
      cv_.wait(lk, [&] { return released_; });
      return true;
    });
  }
  ~HeldFarEnd() {
    release();
    link_.stop();
  }
  air::AirLink &link() { return link_; }
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }
  bool wait_heard(std::chrono::milliseconds t) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, t, [&] { return heard_ > 0; });
  }

 private:
  air::AirLink link_;
  std::mutex mu_;
  std::condition_variable cv_;
  int heard_ = 0;
  bool released_ = false;
};

// Reports are judged on the air's time, and no slot opens while one is owed:
// a far end whose thread is held up long past the ACK window and many slots
// still gets its ACK counted, and the driver sees no slot before it has read
// the report.
TEST(RadioAirTime, HeldUpAnswersKeepTheirFateAndHoldTheSlots) {
  struct Case {
    const char *name;
    uint32_t far_delay_us;  // the ACK's way back
    bool want_ack;
  };
  const Case cases[] = {
      {"ACK inside the window", 0, true},
      {"ACK after the window", 3000, false},
  };
  for (const Case &c : cases) {
    air::AirConfig cfg;
    cfg.slot_us = 2000;
    cfg.ack_timeout_us = 1000;
    Radio radio(cfg);
    air::AirSettings far_settings;
    far_settings.delay_us = c.far_delay_us;
    HeldFarEnd far(far_settings);
    radio.air().set_peer(far.link().port());
    far.link().set_peer(radio.air().port());
    radio.register_written(kRegLmacId, kChipId, 4);
    radio.register_written(kRegConfig4, kConfig4TxMode, 1);
    radio.tx_fifo_write(frame(9, kPeerId, std::vector<uint8_t>(40, 1), true));
    uint64_t slots = radio.stats().slots;
    ASSERT_TRUE(far.wait_heard(5s)) << c.name;
    std::this_thread::sleep_for(50ms);  // many windows and slots on the wall clock
    EXPECT_FALSE(*radio.read_register(kRegStatus) & (kStatusAck | kStatusNack)) << c.name;
    EXPECT_EQ(radio.stats().slots, slots) << c.name;
    far.release();
    // Until the driver has taken the report, no slot opens either.
    ASSERT_TRUE(eventually([&] { return *radio.read_register(kRegStatus) & (kStatusAck | kStatusNack); }, 10s))
        << c.name;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(radio.stats().slots, slots) << c.name;
    EXPECT_EQ(take_report_of(radio), std::optional<bool>(c.want_ack)) << c.name;
    EXPECT_TRUE(eventually([&] { return radio.stats().slots > slots; })) << c.name;
  }
}

// Without an answer (a far end that stopped) the packet counts as lost once
// the wait for it is over, and the slots go on.
TEST(RadioAirTime, FarEndThatNeverAnswersEndsInNack) {
  air::AirConfig cfg;
  cfg.slot_us = 2000;
  cfg.ack_timeout_us = 1000;
  Radio radio(cfg);
  air::AirLink mute;  // bound, never started: hears nothing, answers nothing
  radio.air().set_peer(mute.port());
  radio.register_written(kRegLmacId, kChipId, 4);
  radio.register_written(kRegConfig4, kConfig4TxMode, 1);
  auto t0 = std::chrono::steady_clock::now();
  radio.tx_fifo_write(frame(9, kPeerId, std::vector<uint8_t>(40, 1), true));
  EXPECT_EQ(take_report_of(radio), std::optional<bool>(false));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, Radio::kAnswerWait);
  uint64_t slots = radio.stats().slots;
  EXPECT_TRUE(eventually([&] { return radio.stats().slots > slots; }));
}

}  // namespace
}  // namespace camd::radio
