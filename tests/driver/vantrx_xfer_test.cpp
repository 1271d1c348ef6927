// The transfer engine end to end: ioctls, chip model, simulated air, peer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <numeric>

#include "vantrx_link_fixture.h"

namespace camd::vantrx_test {
namespace {

using namespace std::chrono_literals;

// Byte i is seed + 7·i modulo 256, so seed 9 gives 9, 16, 23 and so on. As 7 is odd, the run
// repeats only after 256 bytes, and a lost or shifted byte shows in a comparison. The same
// arguments rebuild the same bytes, which lets a test state its expected body without keeping it.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

// ---- sending ------------------------------------------------------------------

TEST_F(LinkTest, SentPacketReachesThePeerIntactAndIsAcknowledged) {
  // Length and seed both depend on the channel, so a body that turned up on the wrong channel
  // could not compare equal.
  for (int chan = 0; chan < 4; ++chan) {
    auto body = pattern(100 + chan, uint8_t(chan));
    TxResult r = send(chan, body, 1);
    ASSERT_EQ(r.rc, 0) << chan;
    EXPECT_EQ(r.desc.timed_out, 0u);
    EXPECT_EQ(r.desc.ack_wait, 0u);
    auto heard = peer_->wait_packet(2s);
    ASSERT_TRUE(heard) << chan;
    EXPECT_EQ(heard->type, kTypeOf[chan]);
    EXPECT_EQ(heard->body, body);
    EXPECT_FALSE(heard->crc_bad);
    vantrx_ack_list l = ack_list(main_, kAckCode[chan]);
    EXPECT_EQ(l.count, 1u);
    EXPECT_EQ(l.ack_history, 1u) << "channel " << chan << ", peer ACKs " << peer_->acks_sent() << ", chip ACK/NACK reports "
                                 << radio_->stats().acks << "/" << radio_->stats().nacks << "\n" << info();
  }
  // Polled rather than checked once, to give buffers still on their way back time to arrive.
  EXPECT_TRUE(eventually([&] { return idle(); })) << info();
}

TEST_F(LinkTest, FirstPartAndPayloadAreSentInOrder) {
  std::vector<uint8_t> first = {1, 2, 3, 4, 5};
  std::vector<uint8_t> payload = pattern(40, 9);
  TxRequest r;
  r.type = kTypeOf[2];
  r.src = kChipId;
  r.dst = kPeerId;
  r.need_ack = 1;
  r.ack_request = true;
  r.first = first;
  r.payload = payload;
  ASSERT_EQ(transmit(main_, VANTRX_IOC_TX_VIDEO, r).rc, 0);
  auto heard = peer_->wait_packet(2s);
  ASSERT_TRUE(heard);
  // The far end must see one body of 45 bytes, the 5 of the first part followed by the 40 of the
  // payload, with no gap or mark between them.
  std::vector<uint8_t> want = first;
  want.insert(want.end(), payload.begin(), payload.end());
  EXPECT_EQ(heard->body, want);
}

TEST_F(LinkTest, TwoSendsWithoutNeedAckAreCountedByTheAckList) {
  auto body = pattern(32, 1);
  TxResult a = send(2, body, 0, false);
  ASSERT_EQ(a.rc, 0);
  ASSERT_TRUE(peer_->wait_packet(2s));
  // Wait for the first one's report before the second, so the second sees it.
  ASSERT_TRUE(eventually([&] { return radio_->stats().acks >= 1; }));
  // The count above is the radio's, not the driver's. The pause gives the driver time to take the
  // report in, without which the second send could leave before the first is noted as done.
  std::this_thread::sleep_for(20ms);
  TxResult b = send(2, body, 0, false);
  ASSERT_EQ(b.rc, 0);
  EXPECT_EQ(b.desc.done_history & 1u, 1u);  // the first completed before the second was sent
  ASSERT_TRUE(peer_->wait_packet(2s));
  ASSERT_TRUE(eventually([&] { return radio_->stats().acks >= 2; }));
  // Reading the list clears it, so both sends must have left the wait queue first; an earlier read
  // would split the two results over two lists.
  ASSERT_TRUE(eventually([&] { return depths().wait_ack == 0; }));
  vantrx_ack_list l = ack_list(main_, VANTRX_IOC_ACK_VIDEO);
  EXPECT_EQ(l.count, 2u);
  // One bit per completed send: 3 is binary 11, both acknowledged.
  EXPECT_EQ(l.ack_history, 3u) << info() << kernel::log_text();
  EXPECT_EQ(l.reserved, 0u);
  // Read and cleared.
  l = ack_list(main_, VANTRX_IOC_ACK_VIDEO);
  EXPECT_EQ(l.count, 0u);
  EXPECT_EQ(l.ack_history, 0u);
}

TEST_F(LinkTest, RefusedPacketIsReportedAsNack) {
  // Armed before the send, so that the refusal meets this packet.
  peer_->refuse_next(1);
  TxResult r = send(3, pattern(20, 3), 1);
  ASSERT_EQ(r.rc, 0);
  vantrx_ack_list l = ack_list(main_, VANTRX_IOC_ACK_AUDIO);
  EXPECT_EQ(l.count, 1u);
  // A count of 1 with bit 0 clear is a NACK; without the count it would look the same as no result
  // at all.
  EXPECT_EQ(l.ack_history & 1u, 0u);
}

// ---- completion without reports ------------------------------------------------------

TEST_F(LinkTest, NeverAcknowledgedSendIsCompletedAsNackByTheMakeUpRules) {
  // Switched off before the send, so that no report can complete it and the driver has to settle
  // it by itself.
  radio_->set_reporting(false);
  TxResult r = send(2, pattern(16, 5), 1, true, 3000);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.desc.timed_out, 0u);
  vantrx_ack_list l = ack_list(main_, VANTRX_IOC_ACK_VIDEO);
  EXPECT_EQ(l.count, 1u);
  EXPECT_EQ(l.ack_history & 1u, 0u);
  // The space after the 1 belongs to the match; without it a count such as 12 would pass too.
  EXPECT_NE(info().find("transmit:1 "), std::string::npos) << info();
}

// Half-second slots keep packets in the driver's queues long enough for a test to fill them, or
// reset the link, before the next one goes out.
class SlowSlotLinkTest : public LinkTest {
 protected:
  LinkOptions options() const override {
    LinkOptions o;
    o.slot_us = 500000;
    return o;
  }
};

TEST_F(SlowSlotLinkTest, ManagementGoesOutBeforeQueuedMedia) {
  // Right after a slot was used, queue video, audio, short message, then management.
  ASSERT_EQ(send(2, pattern(10, 9), 0, false).rc, 0);
  ASSERT_TRUE(peer_->wait_packet(1s));
  std::vector<std::future<TxResult>> senders;
  // Queued as video, audio, short message, management, so that plain first-in, first-out sending
  // would give a different order from the one expected below.
  for (int chan : {2, 3, 1, 0}) {
    // The channel is captured by value because the thread may still use it after the loop has
    // moved on.
    senders.push_back(std::async(std::launch::async, [&, chan] { return send(chan, pattern(10, uint8_t(chan)), 0, false); }));
    // Waiting for each packet to be queued fixes the order of arrival. Four waits of at most 100
    // ms come to 400 ms, which stays within the 500 ms slot, so all four compete for the same next
    // slot.
    ASSERT_TRUE(eventually([&] { return depths().tx[chan] == 1; }, 100ms)) << info();
  }
  std::vector<uint8_t> order;
  for (int i = 0; i < 4; ++i) {
    auto p = peer_->wait_packet(2s);
    ASSERT_TRUE(p);
    order.push_back(p->type);
  }
  for (auto &s : senders) EXPECT_EQ(s.get().rc, 0);
  // Management, audio, video, short message: the order follows the channel's rank, not the time of
  // queueing.
  EXPECT_EQ(order, (std::vector<uint8_t>{kTypeOf[0], kTypeOf[3], kTypeOf[2], kTypeOf[1]}));
}

TEST_F(SlowSlotLinkTest, ResetWhileASenderWaitsForTheAckCompletesItAsNack) {
  radio_->set_reporting(false);
  // A wait of 0 sets no time limit here, so the send cannot end with a time-out of its own before
  // the reset.
  auto sender = std::async(std::launch::async, [&] { return send(1, pattern(16, 6), 1, true, 0); });
  // Hearing the packet proves that it has left the transmit queue, so the reset meets a send that
  // waits for its report and not one still queued.
  ASSERT_TRUE(peer_->wait_packet(2s));  // sent; its report never comes
  ASSERT_EQ(control(main_, VANTRX_IOC_RESET_RF), 0);
  ASSERT_EQ(sender.wait_for(2s), std::future_status::ready);
  TxResult r = sender.get();
  EXPECT_EQ(r.rc, 0);
  vantrx_ack_list l = ack_list(main_, VANTRX_IOC_ACK_SMSG);
  EXPECT_EQ(l.count, 1u);
  EXPECT_EQ(l.ack_history & 1u, 0u);
  EXPECT_TRUE(idle()) << info();
}

TEST_F(SlowSlotLinkTest, ResetDrainsQueuedPacketsAndReleasesTheirSenders) {
  radio_->set_reporting(false);  // what went out waits for a report until the reset
  // Holds transmits back while the four senders start, so that they are released together.
  ASSERT_EQ(control(main_, VANTRX_IOC_TX_STOP), 0);
  std::vector<std::future<TxResult>> senders;
  for (int chan = 0; chan < 4; ++chan)
    senders.push_back(std::async(std::launch::async, [&, chan] { return send(chan, pattern(8, 1), 1, true, 0); }));
  std::this_thread::sleep_for(30ms);
  ASSERT_EQ(control(main_, VANTRX_IOC_TX_RESUME), 0);
  // After the resume a packet may already have gone out, so the sum takes in both places: three
  // queued and one waiting for its report also make 4.
  ASSERT_TRUE(eventually([&] {
    Depths d = depths();
    return d.tx[0] + d.tx[1] + d.tx[2] + d.tx[3] + d.wait_ack == 4;
  })) << info();
  ASSERT_EQ(control(main_, VANTRX_IOC_RESET_RF), 0);
  for (int chan = 0; chan < 4; ++chan) {
    ASSERT_EQ(senders[chan].wait_for(2s), std::future_status::ready);
    EXPECT_EQ(senders[chan].get().rc, 0);
    vantrx_ack_list l = ack_list(main_, kAckCode[chan]);
    EXPECT_EQ(l.count, 1u) << chan;
    // The result is a NACK whether the packet was still queued or already on the air when the
    // reset came.
    EXPECT_EQ(l.ack_history, 0u) << chan;
  }
  EXPECT_TRUE(idle()) << info();
}

// ---- pools and modes -------------------------------------------------------------------

struct SlotCase {
  bool tx_mode;
  size_t body;  // air body; the transfer is body + 25 bytes
  int rc;
};

// The mode comes from the parameter through the fixture's hook, so the same test body runs against
// either pool.
class PoolLinkTest : public LinkTest, public ::testing::WithParamInterface<SlotCase> {
 protected:
  bool tx_mode() const override { return GetParam().tx_mode; }
};

TEST_P(PoolLinkTest, TransmitsUseTheSlotsOfTheModesPool) {
  const SlotCase &c = GetParam();
  auto body = pattern(c.body, 4);
  TxResult r = send(2, body, 1);
  EXPECT_EQ(r.rc, c.rc);
  if (c.rc == 0) {
    auto heard = peer_->wait_packet(2s);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->body, body);
  } else {
    // A refusal for size also comes back with the timed-out flag set, so the flag alone does not
    // tell it from an expired wait; the return code does.
    EXPECT_EQ(r.desc.timed_out, 1u);
    EXPECT_FALSE(peer_->wait_packet(50ms));
  }
  EXPECT_TRUE(eventually([&] { return idle(); })) << info();
}

// With the 25 bytes added, 1543 fills a 1568-byte slot exactly and 1544 is one too long; 1063 and
// 1064 do the same for 1088. The body of 1500 needs 1525 bytes, which would fit the large slots,
// so its refusal shows that RX mode sends from the small pool.
INSTANTIATE_TEST_SUITE_P(Modes, PoolLinkTest,
                         ::testing::Values(SlotCase{true, 1568 - 25, 0}, SlotCase{true, 1568 - 24, -EMSGSIZE},
                                           SlotCase{false, 1088 - 25, 0}, SlotCase{false, 1088 - 24, -EMSGSIZE},
                                           SlotCase{false, 1500, -EMSGSIZE}));

TEST_F(LinkTest, ModeSwitchMovesTransmitsToTheSmallPool) {
  // The transfer is 1225 bytes, above the small slot's 1088 and below the large slot's 1568, so
  // the mode alone decides whether it is accepted.
  auto big = pattern(1200, 1);
  ASSERT_EQ(send(2, big, 1).rc, 0);
  ASSERT_EQ(reg_set(main_, 0, kRegConfig4, 0, 1), 0);  // RX mode
  EXPECT_NE(kernel::log_text().find("RX mode\n"), std::string::npos);
  EXPECT_EQ(send(2, big, 1).rc, -EMSGSIZE);
  ASSERT_EQ(reg_set(main_, 0, kRegConfig4, kConfig4TxMode, 1), 0);
  EXPECT_EQ(send(2, big, 1).rc, 0);
}

TEST_F(LinkTest, OversizedRequestsAreRefusedWithoutTouchingAnySlot) {
  struct Case {
    size_t body;
    int64_t air_adjust;
  };
  // The first body is too long by itself, the second only through its adjustment. In the third,
  // the adjustment plus 114 is 0xFFFFFFF8, and eight more would wrap a 32-bit sum to 0, so a
  // length check done in 32 bits would take it for a tiny packet.
  for (Case c : {Case{1600, 0}, Case{100, 1600}, Case{100, 0xFFFFFFF8LL - 114}}) {
    auto body = pattern(c.body, 2);
    TxRequest r;
    r.type = 9;
    r.payload = body;
    r.air_len_adjust = c.air_adjust;
    TxResult res = transmit(main_, VANTRX_IOC_TX_VIDEO, r);
    EXPECT_EQ(res.rc, -EMSGSIZE) << c.body << " " << c.air_adjust;
    EXPECT_EQ(res.desc.timed_out, 1u);
  }
  // Checked once, without polling: a refused request must not have taken a slot even for a moment
  // after its return.
  EXPECT_TRUE(idle()) << info();
}

// ---- receiving ----------------------------------------------------------------------------

TEST_F(LinkTest, ReceivedPacketsAreRoutedByHeaderType) {
  struct Case {
    uint8_t type;
    int chan;
  };
  // Types 3 and 20 belong to no channel; they are delivered as management and leave a line in the
  // log.
  const Case cases[] = {{5, 0}, {6, 0}, {13, 1}, {14, 1}, {9, 2}, {10, 2}, {11, 3}, {12, 3}, {3, 0}, {20, 0}};
  for (const Case &c : cases) {
    auto body = pattern(50, c.type);
    air::PeerSendOptions o;
    o.ack_request = true;
    uint32_t seq = peer_->send_packet(c.type, kChipId, body, o);
    EXPECT_TRUE(peer_->wait_acked(seq, 2s));
    RxResult r = receive(main_, kRxCode[c.chan], 2000);
    ASSERT_EQ(r.rc, 0) << int(c.type);
    EXPECT_EQ(r.header_type(), c.type);
    EXPECT_EQ(r.body(), body);
    // The 50 bytes of body grow by 14, 2 and 10 to a length of 76.
    EXPECT_EQ(r.desc.length, 50 + 14 + 2 + 10u);
    EXPECT_EQ(r.bytes[0] & 0x80, 0x80);
  }
  EXPECT_NE(kernel::log_text().find("vantrx_read_fifo unknow headerType 3\n"), std::string::npos);
  EXPECT_NE(kernel::log_text().find("vantrx_read_fifo unknow headerType 20\n"), std::string::npos);
  EXPECT_TRUE(idle()) << info();
}

TEST_F(LinkTest, ReceiveTimeOutCopiesTheTimedOutFlagBack) {
  auto t0 = std::chrono::steady_clock::now();
  RxResult r = receive(main_, VANTRX_IOC_RX_AUDIO, 5);
  EXPECT_EQ(r.rc, -ETIME);
  EXPECT_EQ(r.desc.timed_out, 1u);
  // Only a lower bound, as a busy machine may return later but must not return early.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 5ms);
}

TEST_F(LinkTest, ChannelNodeTakesItsOwnPacketsAndCountsThemForPoll) {
  // Opened before the packet is sent, because from then on the channel's packets belong to this
  // node.
  int video = open_node("/dev/vantrx_spi.video");
  ASSERT_GE(video, 0);
  auto body = pattern(30, 1);
  peer_->send_packet(9, kChipId, body);
  struct pollfd p = {video, POLLIN, 0};
  ASSERT_EQ(devnode_poll(&p, 1, 2000), 1);
  // With the channel node open, the main node refuses the request outright instead of waiting, and
  // the packet stays queued for the receive below.
  EXPECT_EQ(receive(main_, VANTRX_IOC_RX_VIDEO, 10).rc, -ENOTTY);
  RxResult r = receive(video, VANTRX_IOC_RX_VIDEO, 100);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.body(), body);
  p.revents = 0;
  // A zero time-out reads the present state: taking the packet has brought the poll count back to
  // nothing.
  EXPECT_EQ(devnode_poll(&p, 1, 0), 0);
}

struct BeaconCase {
  int gap_ms;
  bool after_first_read;  // the second beacon goes out once the first was read
  int delivered;          // beacons delivered of the two
};

class BeaconLinkTest : public LinkTest, public ::testing::WithParamInterface<BeaconCase> {};

// The driver measures the gap when it takes each beacon in. Delays on a busy
// machine must not carry a pair across the limit: a pair meant to be closer
// goes out from here with just the gap between the two, so only a difference
// of delays stretches it; a pair meant to be farther apart is timed from the
// first beacon's reading, which delays can only widen.
TEST_P(BeaconLinkTest, BeaconsCloserThanFiftyMillisecondsAreDropped) {
  const BeaconCase &c = GetParam();
  peer_->send_beacon();
  if (c.after_first_read) {
    ASSERT_EQ(receive(main_, VANTRX_IOC_RX_MGMT, 1000).rc, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
  peer_->send_beacon();
  if (!c.after_first_read) {
    ASSERT_EQ(receive(main_, VANTRX_IOC_RX_MGMT, 1000).rc, 0);
  }
  RxResult r = receive(main_, VANTRX_IOC_RX_MGMT, 200);
  // One beacon has been read by now in either order, so success here means two were delivered and
  // a time-out means one.
  EXPECT_EQ(r.rc == 0 ? 2 : 1, c.delivered);
  EXPECT_TRUE(eventually([&] { return idle(); })) << info();
}

// 20 ms leaves 30 ms of room below the limit. 60 ms needs less room, since that gap starts after
// the first beacon was read and delays only lengthen it.
INSTANTIATE_TEST_SUITE_P(Gaps, BeaconLinkTest,
                         ::testing::Values(BeaconCase{20, false, 1}, BeaconCase{60, true, 2}));

TEST_F(LinkTest, LastFreeReceiveSlotIsKeptAndTheDropIsReportedAsOverrun) {
  // Nobody receives: 63 packets take 63 of the 64 receive slots, the 64th is dropped.
  for (int i = 0; i < 64; ++i) {
    peer_->send_packet(11, kChipId, pattern(40, uint8_t(i)));
    // One packet at a time: the driver must have counted it and have no request open before the
    // next is sent. The dropped packet is counted as well, so the total reaches 64 and the drop
    // falls on the last one.
    ASSERT_TRUE(eventually([&] {
      Depths d = depths();
      return d.received == unsigned(i + 1) && d.req == 0;
    })) << i << "\n" << info();
  }
  Depths d = depths();
  EXPECT_EQ(d.rx[3], 63u);
  EXPECT_EQ(d.small, 1u);  // TX mode: the small pool receives
  for (int i = 0; i < 63; ++i) {
    RxResult r = receive(main_, VANTRX_IOC_RX_AUDIO, 100);
    ASSERT_EQ(r.rc, 0) << i;
    // The overrun is reported once, on the next packet read, which is the oldest in the queue and
    // not the one beside the gap.
    EXPECT_EQ(r.desc.overrun, i == 0 ? 1u : 0u) << i;
    EXPECT_EQ(r.body(), pattern(40, uint8_t(i)));
  }
  EXPECT_EQ(receive(main_, VANTRX_IOC_RX_AUDIO, 20).rc, -ETIME);
  EXPECT_TRUE(idle()) << info();
}

TEST_F(LinkTest, HeadLongerThanTheReceiveSlotIsFlushed) {
  // TX mode receives into 1088-byte slots: a packet needs its length + 10.
  struct Case {
    size_t body;
    bool delivered;
  };
  // A body of 1062 with 14 and 2 bytes added has length 1078, and 10 more fill the 1088-byte slot
  // exactly; one byte more no longer fits.
  for (Case c : {Case{1088 - 26, true}, Case{1088 - 25, false}, Case{1500, false}}) {
    unsigned long long before = depths().received;
    peer_->send_packet(9, kChipId, pattern(c.body, 1));
    // Once the driver has read the head, the packet is either on its way to
    // the queue or flushed.
    ASSERT_TRUE(eventually([&] { return depths().received > before; })) << c.body;
    // A flushed packet needs no long wait, because its head has already been dealt with when the
    // count rises.
    RxResult r = receive(main_, VANTRX_IOC_RX_VIDEO, c.delivered ? 2000 : 1);
    EXPECT_EQ(r.rc == 0, c.delivered) << c.body;
    if (r.rc == 0) {
      EXPECT_EQ(r.body(), pattern(c.body, 1));
    }
  }
  // The next packet is received as usual.
  peer_->send_packet(9, kChipId, pattern(10, 2));
  EXPECT_EQ(receive(main_, VANTRX_IOC_RX_VIDEO, 1000).rc, 0);
  EXPECT_TRUE(idle()) << info();
}

TEST_F(LinkTest, MalformedDatagramsAreIgnored) {
  std::vector<std::vector<uint8_t>> junk = {{}, {1, 2, 3}, std::vector<uint8_t>(24, 0), std::vector<uint8_t>(2000, 0xFF)};
  // A header that claims a longer body than the datagram holds.
  std::vector<uint8_t> cut(60, 0);
  air::AirHeader h{};
  h.magic = air::kAirMagic;
  h.version = air::kAirVersion;
  h.kind = uint8_t(air::AirKind::kData);
  // The header is valid otherwise, but 500 bytes cannot follow in a datagram of 60.
  h.body_length = 500;
  std::memcpy(cut.data(), &h, sizeof(h));
  junk.push_back(cut);
  for (auto &j : junk) peer_->send_raw(j);
  auto body = pattern(20, 8);
  peer_->send_packet(13, kChipId, body);
  RxResult r = receive(main_, VANTRX_IOC_RX_SMSG, 1000);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.body(), body);
  // Unknown types go to management, so junk mistaken for a packet could show up here.
  EXPECT_EQ(receive(main_, VANTRX_IOC_RX_MGMT, 20).rc, -ETIME);
}

class ReceiveFaultTest : public LinkTest {
 protected:
  std::unique_ptr<radio::Radio> make_radio(const air::AirConfig &c) override {
    auto r = std::make_unique<PhantomRadio>(c);
    // The caller takes ownership of the radio; this plain pointer is kept to arm the fault later
    // and must not be used once the radio is gone.
    phantom_ = r.get();
    return r;
  }
  PhantomRadio *phantom_ = nullptr;
};

TEST_F(ReceiveFaultTest, HeadWithoutPayloadFailsManagementReceivesUntilReset) {
  phantom_->armed = true;
  struct pollfd p = {main_, POLLIN, 0};
  ASSERT_EQ(devnode_poll(&p, 1, 2000), 1);  // the fault wakes management readers
  // Read twice to show that the fault persists and is not used up by the first receive that
  // reports it.
  for (int i = 0; i < 2; ++i) {
    RxResult r = receive(main_, VANTRX_IOC_RX_MGMT, 10);
    EXPECT_EQ(r.rc, -EIO);
  }
  p.revents = 0;
  EXPECT_EQ(devnode_poll(&p, 1, 0), 0);  // the count was reset
  // Other channels still work.
  auto body = pattern(12, 3);
  peer_->send_packet(9, kChipId, body);
  EXPECT_EQ(receive(main_, VANTRX_IOC_RX_VIDEO, 1000).body(), body);
  // A reset clears the fault.
  ASSERT_EQ(control(main_, VANTRX_IOC_RESET_RF), 0);
  // A time-out in place of the I/O error: the fault is gone and the queue is simply empty.
  EXPECT_EQ(receive(main_, VANTRX_IOC_RX_MGMT, 10).rc, -ETIME);
  EXPECT_TRUE(idle()) << info();
}

// ---- stop, hold, resume ------------------------------------------------------------------

TEST_F(LinkTest, HoldKeepsNewTransmitsWaitingUntilResume) {
  ASSERT_EQ(control(main_, VANTRX_IOC_TX_STOP), 0);
  auto sender = std::async(std::launch::async, [&] { return send(2, pattern(10, 1), 1); });
  // The hold leaves the sender blocked, neither refused nor sent; compare the stop in
  // StopLinkTest, where the send ends with a time-out.
  EXPECT_EQ(sender.wait_for(60ms), std::future_status::timeout);
  EXPECT_FALSE(peer_->wait_packet(1ms));
  ASSERT_EQ(control(main_, VANTRX_IOC_TX_RESUME), 0);
  ASSERT_EQ(sender.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(sender.get().rc, 0);
  EXPECT_TRUE(peer_->wait_packet(1s));
}

struct LiftCase {
  const char *name;
  int how;  // 0 beacon wait, 1 received beacon, 2 LMAC_CONFIG2 bit 2
};

class StopLinkTest : public LinkTest, public ::testing::WithParamInterface<LiftCase> {};

TEST_P(StopLinkTest, StopRefusesTransmitsUntilLifted) {
  ASSERT_EQ(send(2, pattern(10, 1), 1).rc, 0);
  ASSERT_EQ(control(main_, VANTRX_IOC_TX_STOP_WAIT_CLEAR), 0);
  // Checked at once, because this form of stop returns after the earlier traffic has been cleared.
  EXPECT_TRUE(idle()) << info();
  auto t0 = std::chrono::steady_clock::now();
  TxResult refused = send(2, pattern(10, 1), 1, true, 30);
  EXPECT_EQ(refused.rc, -ETIME);
  EXPECT_EQ(refused.desc.timed_out, 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);

  switch (GetParam().how) {
    case 0: {
      auto t1 = std::chrono::steady_clock::now();
      EXPECT_EQ(control(main_, VANTRX_IOC_WAIT_BEACON), 0);  // no beacon: the 150 ms timer ends it
      // Ten milliseconds under the timer's 150, as tolerance for the two clocks.
      EXPECT_GE(std::chrono::steady_clock::now() - t1, 140ms);
      break;
    }
    case 1:
      peer_->send_beacon();
      // Reading the beacon makes sure the driver has taken it in before the next send relies on
      // the lifted stop.
      ASSERT_EQ(receive(main_, VANTRX_IOC_RX_MGMT, 1000).rc, 0);
      break;
    default:
      ASSERT_EQ(reg_set(main_, 0, kRegConfig2, 0x04, 1), 0);
      break;
  }
  EXPECT_EQ(send(2, pattern(10, 1), 1).rc, 0);
}

INSTANTIATE_TEST_SUITE_P(Lifts, StopLinkTest,
                         ::testing::Values(LiftCase{"BeaconWait", 0}, LiftCase{"ReceivedBeacon", 1},
                                           LiftCase{"Config2", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkTest, BeaconWaitReturnsAtOnceAfterABeacon) {
  peer_->send_beacon();
  ASSERT_EQ(receive(main_, VANTRX_IOC_RX_MGMT, 1000).rc, 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(control(main_, VANTRX_IOC_WAIT_BEACON), 0);
  // Well below the 150 ms timer, so a wait that ended by the timer would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
}

}  // namespace
}  // namespace camd::vantrx_test
