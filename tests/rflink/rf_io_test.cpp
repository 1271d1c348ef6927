// Packet framing and channel I/O against scripted device nodes: what reaches
// the driver's records, and how every driver result maps to the library's.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "frame/rf_io.h"
#include "lmac/lmac_dev.h"
#include "rf_packets.h"
#include "rf_test_context.h"
#include "scripted_nodes.h"

namespace camd::rflink_test {
namespace {

// Drives the library's send and receive calls against a scripted driver and checks both ends of
// the exchange. A send travels through the framing code to the driver node, which records it in
// script.sent, and the tests compare the descriptor, the 24 header bytes and the payload found
// there. A receive runs the other way: a test queues a reply, calls the receive function, then
// checks the return code, the buffer and the source id. Both directions share the script object,
// so the test side takes script.mu to touch it. The context must exist and the device be open
// before a packet call.
constexpr uint32_t kLocal = 0x0C0A0001;
// Differs from kLocal in its first and last bytes, so a swapped source and destination would show
// in the MAC bytes.
constexpr uint32_t kRemote = 0x0B0B0002;

class RfIoTest : public ScriptedNodeTest {
 protected:
  void SetUp() override {
    ScriptedNodeTest::SetUp();
    ASSERT_GE(dalfam_lmac_open_spi(), 0);
    // The framing test reads this back as 0x40 in header byte 6, so the two have to change
    // together.
    ctx->op_mode = 4;
  }
  // Returns a copy made under the lock, so later sends cannot change what a test is examining.
  // With nothing sent it gives an empty packet, which is why the framing test asserts the header
  // size before indexing.
  SentPacket last_sent() {
    std::lock_guard lock(script.mu);
    return script.sent.empty() ? SentPacket{} : script.sent.back();
  }
  size_t sent_count() {
    std::lock_guard lock(script.mu);
    return script.sent.size();
  }
  // Replies are used up in the order queued, one for each receive that reaches the driver, so a
  // test must queue as many as it will read.
  void queue_rx(RxReply r) {
    std::lock_guard lock(script.mu);
    script.rx.push_back(std::move(r));
  }
  void queue_packet(const std::vector<uint8_t> &bytes) { queue_rx(RxReply{0, bytes}); }

  TestContext ctx{kLocal};
};

// One framing example: the bytes the caller passes, the value of the two-byte prefix (payload + 2)
// and the length announced in the PHY header.
struct AirCase {
  int payload;
  uint32_t field;    // length prefix
  uint32_t air_len;
};

TEST_F(RfIoTest, DataSendFramesLengthPrefixHeadersAndAirLength) {
  // The rows fit an air length of the field rounded down to a multiple of 4, plus 21. So 732 and
  // 733 both give 753, and fields 2 and 3 both give 21. The last row is the largest accepted
  // payload: 2046 + 2 = 2048.
  const AirCase cases[] = {{730, 732, 753}, {1, 3, 21}, {731, 733, 753}, {0, 2, 21}, {254, 256, 277}, {2046, 2048, 2069}};
  for (const auto &c : cases) {
    std::vector<uint8_t> data(size_t(c.payload));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 3 + 1);
    ASSERT_EQ(rf_send_core(data.data(), c.payload, 0, kRemote, nullptr, RF_HDR_VIDEO, 100), c.payload);
    SentPacket p = last_sent();
    EXPECT_EQ(p.code, VANTRX_IOC_TX_VIDEO);
    EXPECT_EQ(p.desc.payload_len, c.field) << c.payload;
    EXPECT_EQ(p.desc.air_len, c.air_len) << c.payload;
    EXPECT_EQ(p.desc.first_len, 0u);
    EXPECT_EQ(p.desc.first_addr, 0u);
    EXPECT_EQ(p.desc.timeout_ms, 100u);
    EXPECT_EQ(p.desc.header_byte, 9u);  // the PHY mode
    ASSERT_EQ(p.header.size(), 24u);
    // PHY: bit 7, no ACK request, PHY mode 9 with the air length's high
    // nibble, its low byte, power 4 / trim 0, op mode 4 in the high nibble.
    EXPECT_EQ(p.header[0], 0x80);
    // For air length 753 (0x2F1) this byte is 0x92 and the next 0xF1.
    EXPECT_EQ(p.header[1], 0x90 | (c.air_len >> 8)) << c.payload;
    EXPECT_EQ(p.header[2], c.air_len & 0xFF);
    EXPECT_EQ(p.header[3], 4);
    EXPECT_EQ(p.header[4], 0);
    EXPECT_EQ(p.header[6], 0x40);
    // MAC at 10: header type, source and destination big-endian, rest zero.
    const std::vector<uint8_t> mac{9 << 1, 0x0C, 0x0A, 0x00, 0x01, 0x0B, 0x0B, 0x00, 0x02};
    EXPECT_EQ(std::vector<uint8_t>(p.header.begin() + 10, p.header.begin() + 19), mac);
    for (size_t i : {7u, 8u, 9u, 19u, 20u, 21u, 22u, 23u}) EXPECT_EQ(p.header[i], 0) << i;
    ASSERT_EQ(p.payload.size(), c.field);
    // The prefix is little-endian, unlike the ids in the MAC header: 732 (0x02DC) goes out as DC
    // 02. It counts its own two bytes.
    EXPECT_EQ(p.payload[0] | p.payload[1] << 8, int(c.field));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), p.payload.begin() + 2));
  }
}

TEST_F(RfIoTest, EachDataChannelUsesItsOwnCodeAndBuffer) {
  const std::pair<int, unsigned long> cases[] = {
      {RF_HDR_VIDEO, VANTRX_IOC_TX_VIDEO}, {RF_HDR_AUDIO, VANTRX_IOC_TX_AUDIO}, {RF_HDR_SMSG, VANTRX_IOC_TX_SMSG}};
  for (auto [type, code] : cases) {
    uint8_t b = uint8_t(type);
    ASSERT_EQ(rf_send_core(&b, 1, 0, kRemote, nullptr, type, 100), 1);
    EXPECT_EQ(last_sent().code, code);
    EXPECT_EQ(last_sent().header[10], type << 1);
  }
  EXPECT_NE(rf_get_tx_buffer(RF_HDR_VIDEO), rf_get_tx_buffer(RF_HDR_SMSG));
}

// Refusals by kind: -1 for a type that has no data channel, -22 for a negative length or a null
// buffer, -90 for too much data. The closing count covers the whole list of calls, so a check that
// ran only after the ioctl would fail here.
TEST_F(RfIoTest, BadSendInputNeverReachesTheDriver) {
  uint8_t b[4] = {};
  EXPECT_EQ(rf_send_core(b, 4, 0, kRemote, nullptr, RF_HDR_MGMT, 100), -1);
  EXPECT_EQ(rf_send_core(b, 4, 0, kRemote, nullptr, 7, 100), -1);
  EXPECT_EQ(rf_send_core(b, -1, 0, kRemote, nullptr, RF_HDR_VIDEO, 100), -22);
  EXPECT_EQ(rf_send_core(nullptr, 4, 0, kRemote, nullptr, RF_HDR_VIDEO, 100), -22);
  // One byte over the limit, since 2047 + 2 exceeds 2048.
  std::vector<uint8_t> big(2047);
  EXPECT_EQ(rf_send_core(big.data(), 2047, 0, kRemote, nullptr, RF_HDR_VIDEO, 100), -90);
  RfTxParams p{9, 4, 0, 0, 0, 100};
  // Called directly, without rf_send_core in front, to show that this layer checks type and length
  // itself.
  EXPECT_EQ(send_data_packet(kRemote, b, 4, p, nullptr, RF_HDR_MGMT), -1);
  std::vector<uint8_t> huge(5000);
  EXPECT_EQ(send_data_packet(kRemote, huge.data(), 5000, p, nullptr, RF_HDR_VIDEO), -90);
  EXPECT_EQ(send_mgmt_packet(kRemote, b, -4, 0), -22);
  EXPECT_EQ(sent_count(), 0u);
}

struct AckCase {
  uint32_t count;
  uint64_t history;
  int result;
};

// Bit 0 of the history stands for the newest packet and alone separates success from -161 in these
// rows. History 0x2 means an older packet was acknowledged but this one was not, so the send
// fails, yet the bitmap still receives the 2. The last row splits into 0x00000001 in word 0 and
// 0x80000001 in word 1.
TEST_F(RfIoTest, AckHistoryDecidesAndIsHandedBack) {
  const AckCase cases[] = {
      {1, 0x1, 20}, {2, 0x3, 20}, {1, 0x2, -161}, {1, 0x0, -161}, {3, 0x8000000100000001ull, 20},
  };
  for (const auto &c : cases) {
    {
      std::lock_guard lock(script.mu);
      script.ack = vantrx_ack_list{c.count, 0, c.history};
    }
    // Recognisable fill values, so that a bitmap left alone can be told from one written with
    // zeros.
    std::array<uint32_t, 2> bitmap{0xDEAD, 0xBEEF};
    uint8_t data[20] = {};
    EXPECT_EQ(rf_send_core(data, 20, 1, kRemote, bitmap.data(), RF_HDR_SMSG, 100), c.result);
    EXPECT_EQ(last_sent().desc.need_ack, 1u);
    EXPECT_EQ(last_sent().header[0], 0x88);  // ACK request bit
    if (c.history != 0) {
      EXPECT_EQ(bitmap[0], uint32_t(c.history));
      EXPECT_EQ(bitmap[1], uint32_t(c.history >> 32));
    } else {
      EXPECT_EQ(bitmap[0], 0xDEADu);  // a zero history leaves the bitmap as it was
    }
  }
  // Without need_ack the ack list is not read and the bitmap stays.
  std::array<uint32_t, 2> bitmap{7, 7};
  uint8_t data[3] = {};
  EXPECT_EQ(rf_send_core(data, 3, 0, kRemote, bitmap.data(), RF_HDR_SMSG, 100), 3);
  EXPECT_EQ(bitmap, (std::array<uint32_t, 2>{7, 7}));
  EXPECT_EQ(last_sent().desc.need_ack, 0u);
}

struct TxResultCase {
  int rc;
  uint32_t timed_out;
  int result;
};

TEST_F(RfIoTest, TransmitResultsMap) {
  // The time-out flag gives -11 even when the ioctl itself returned 0, but an error other than
  // ETIME wins over the flag, as the -EFAULT row shows. Success returns the caller's 8 bytes,
  // without the prefix.
  const TxResultCase cases[] = {{0, 0, 8}, {-ETIME, 1, -11}, {0, 1, -11}, {-EIO, 0, -5}, {-EFAULT, 1, -14}};
  for (const auto &c : cases) {
    {
      std::lock_guard lock(script.mu);
      script.tx_rc = c.rc;
      script.tx_timed_out = c.timed_out;
    }
    uint8_t data[8] = {};
    EXPECT_EQ(rf_send_core(data, 8, 0, kRemote, nullptr, RF_HDR_AUDIO, 100), c.result) << c.rc;
  }
}

// Power and trim come from the beacon settings in the context, not from the data path's values,
// and the last argument, 15, lands in the high nibble of header byte 6 as 0xF0.
TEST_F(RfIoTest, ManagementSendUsesBeaconPowerAndWaitsForItsAck) {
  ctx->lmac.beacon_power_level = 3;
  ctx->lmac.beacon_power_trim = 5;
  uint8_t poll[4] = {6, 0, 1, 0};
  {
    std::lock_guard lock(script.mu);
    // Needed for the first send to return 0, because a management send judges its result by this
    // list.
    script.ack = vantrx_ack_list{1, 0, 1};
  }
  EXPECT_EQ(send_mgmt_packet(kRemote, poll, 4, 15), 0);
  SentPacket p = last_sent();
  EXPECT_EQ(p.code, VANTRX_IOC_TX_MGMT);
  EXPECT_EQ(p.header[0], 0x88);
  EXPECT_EQ(p.header[1] >> 4, 10);
  EXPECT_EQ(p.header[3], 3);
  EXPECT_EQ(p.header[4], 5);
  EXPECT_EQ(p.header[6], 0xF0);
  EXPECT_EQ(p.header[10], 5 << 1);
  EXPECT_EQ(p.desc.timeout_ms, 250u);
  EXPECT_EQ(p.desc.need_ack, 1u);
  EXPECT_EQ(p.payload, std::vector<uint8_t>(poll, poll + 4));  // no length prefix
  // No completed transmit, or the newest one not acknowledged: -161.
  for (auto list : {vantrx_ack_list{0, 0, 1}, vantrx_ack_list{2, 0, 2}}) {
    {
      std::lock_guard lock(script.mu);
      script.ack = list;
    }
    // The first list has bit 0 set but a count of 0, so the count must be checked as well as the
    // bit.
    EXPECT_EQ(send_mgmt_packet(kRemote, poll, 4, 15), -161);
  }
}

TEST_F(RfIoTest, SystemSendIsABroadcastWithoutAckWait) {
  uint8_t pairing[76] = {1, 2, 3};
  // The first argument here is the source id, whereas send_mgmt_packet takes the destination. The
  // MAC bytes below therefore carry FF FF FF FE as source and zeros as destination, and kLocal
  // does not appear.
  EXPECT_EQ(send_sys_packet(0xFFFFFFFE, pairing, 76, RfPowerRec{2, 6}), 0);
  SentPacket p = last_sent();
  EXPECT_EQ(p.code, VANTRX_IOC_TX_MGMT);
  EXPECT_EQ(p.header[0], 0x88);  // ACK request on the air ...
  EXPECT_EQ(p.desc.need_ack, 0u);  // ... but no wait for it
  EXPECT_EQ(p.header[1] >> 4, 9);
  EXPECT_EQ(p.header[3], 2);
  EXPECT_EQ(p.header[4], 6);
  EXPECT_EQ(p.header[6], 0xF0);
  const std::vector<uint8_t> mac{0, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(p.header.begin() + 10, p.header.begin() + 19), mac);
  EXPECT_EQ(p.desc.timeout_ms, 50u);
  // 76 + 21, with no length prefix added.
  EXPECT_EQ(p.desc.air_len, 97u);
}

// One received packet and its expected outcome. On an error neither the buffer nor the source id
// may change.
struct RxCase {
  const char *name;
  std::vector<uint8_t> packet;
  int buffer_len;
  int result;
  std::vector<uint8_t> payload;  // what the caller's buffer got
  bool source_written;
};

TEST_F(RfIoTest, ReceiveCoreTrustsNoLengthBeyondWhatArrived) {
  const std::vector<uint8_t> five{1, 2, 3, 4, 5};
  std::vector<uint8_t> over_claim = data_body(five, 40);   // claims 38 payload bytes, carries 5
  // Also claims more than it carries, yet the expected result is -90 and not -194: the size limit
  // is checked before the comparison with what arrived.
  std::vector<uint8_t> too_long_field = data_body(five, 2048);
  std::vector<uint8_t> truncated(20, 0);  // shorter than the headers
  truncated[0] = 0x8D;
  const RxCase cases[] = {
      {"whole payload", rx_packet(data_body(five)), 64, 5, five, true},
      {"length field 2", rx_packet(data_body({}, 2)), 64, 0, {}, true},
      {"length field 0", rx_packet(data_body({}, 0)), 64, 0, {}, true},
      {"short buffer", rx_packet(data_body(five)), 3, 3, {1, 2, 3}, true},
      {"zero buffer", rx_packet(data_body(five)), 0, 0, {}, true},
      {"field of 2048", rx_packet(too_long_field), 64, -90, {}, false},
      {"field beyond the packet", rx_packet(over_claim), 64, -194, {}, false},
      {"truncated packet", truncated, 64, -194, {}, false},
      {"HEC error bit", rx_packet(data_body(five), RxPacket{.hec_error = true}), 64, -194, {}, false},
      {"CRC error bit", rx_packet(data_body(five), RxPacket{.crc_error = true}), 64, -194, {}, false},
      {"wrong CRC-16, option off", rx_packet(data_body(five), RxPacket{.wrong_crc = true}), 64, 5, five, true},
  };
  for (const auto &c : cases) {
    queue_packet(c.packet);
    // Eight guard bytes beyond the length given to the library, so an overrun shows up as a
    // changed 0xEE.
    std::vector<uint8_t> buf(size_t(c.buffer_len) + 8, 0xEE);
    uint32_t src = 0x11111111;
    // A null buffer is accepted when the length is 0; with a positive length it is refused with
    // -22.
    int rc = socket_recvfrom(c.buffer_len > 0 ? buf.data() : nullptr, c.buffer_len, 0, &src, RF_HDR_SMSG);
    EXPECT_EQ(rc, c.result) << c.name;
    if (rc >= 0) {
      EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), buf.begin())) << c.name;
    }
    // On success only the returned number of bytes may have changed, and on an error none, so the
    // scan then starts at index 0.
    size_t used = rc > 0 ? size_t(rc) : 0;
    for (size_t i = used; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << c.name << " wrote past " << used;
    EXPECT_EQ(src, c.source_written ? kRemote : 0x11111111u) << c.name;
  }
}

// With the option on, the library compares the CRC-16 itself and refuses a packet that it accepts
// with the option off. The good packet queued second shows that the refusal consumes just the bad
// one.
TEST_F(RfIoTest, ReceiveCrcOptionChecksTheCrc16) {
  ctx->rx_crc_check = 1;
  queue_packet(rx_packet(data_body({9, 8, 7}), RxPacket{.wrong_crc = true}));
  queue_packet(rx_packet(data_body({9, 8, 7})));
  uint8_t buf[16];
  uint32_t src = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(socket_recvfrom(buf, 16, 0, &src, RF_HDR_VIDEO), -194);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("socket_recvfrom(): CRC 0x"), std::string::npos) << out;
  EXPECT_EQ(socket_recvfrom(buf, 16, 0, &src, RF_HDR_VIDEO), 3);
}

struct RxResultCase {
  RxReply reply;
  int result;
};

TEST_F(RfIoTest, ReceiveResultsMap) {
  auto good = rx_packet(data_body({1}));
  // A overrun or time-out flag beats a good packet in the same reply. The 2100 exceeds the
  // 2048-byte capacity passed to the driver, hence -90.
  const RxResultCase cases[] = {
      {RxReply{-ETIME, {}, 1, 0}, -11},
      {RxReply{0, good, 1, 0}, -11},
      {RxReply{0, good, 1, 1}, -160},  // overrun is checked first
      {RxReply{0, good, 0, 1}, -160},
      {RxReply{-EIO, {}, 0, 0}, -5},
      {RxReply{0, good, 0, 0, 2100}, -90},
      {RxReply{0, good, 0, 0}, 1},
  };
  for (const auto &c : cases) {
    queue_rx(c.reply);
    uint8_t buf[8];
    uint32_t src = 0;
    EXPECT_EQ(socket_recvfrom(buf, 8, 0, &src, RF_HDR_AUDIO), c.result);
  }
}

// The no-wait flag still becomes a 1 ms driver time-out, while flags of 0 pass 0 down.
TEST_F(RfIoTest, ReceiveWaitsByFlagsAndRefusesBadCallers) {
  auto good = rx_packet(data_body({1}));
  queue_packet(good);
  queue_packet(good);
  uint8_t buf[8];
  uint32_t src;
  EXPECT_EQ(socket_recvfrom(buf, 8, kRfRecvNoWait, &src, RF_HDR_VIDEO), 1);
  EXPECT_EQ(socket_recvfrom(buf, 8, 0, &src, RF_HDR_VIDEO), 1);
  EXPECT_EQ(socket_recvfrom(buf, 8, 0, &src, RF_HDR_MGMT), -1);
  EXPECT_EQ(socket_recvfrom(buf, -1, 0, &src, RF_HDR_VIDEO), -22);
  EXPECT_EQ(socket_recvfrom(nullptr, 8, 0, &src, RF_HDR_VIDEO), -22);
  EXPECT_EQ(recv_data_packet(buf, 8, 0, RF_HDR_BEACON), -1);
  std::lock_guard lock(script.mu);
  // Just two entries for six calls: the four refused ones never reached the driver.
  EXPECT_EQ(script.rx_timeout, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(script.rx_capacity, (std::vector<uint32_t>{2048, 2048}));
}

// The return value is the packet's full size even though only 512 bytes, headers included, were
// copied. A caller must compare it with its buffer size before using it as a length.
TEST_F(RfIoTest, SmallManagementBufferNeverGetsMoreThanItHolds) {
  std::vector<uint8_t> pkt = rx_packet(std::vector<uint8_t>(600, 0x42), RxPacket{.type = 5});
  queue_packet(pkt);
  std::vector<uint8_t> buf(512 + 16, 0xEE);
  EXPECT_EQ(recv_mgmt_packet(buf.data(), 512, 10), int(pkt.size()));  // the caller sees it is oversized
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 512, pkt.begin()));
  for (size_t i = 512; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE);
  std::lock_guard lock(script.mu);
  // The driver is offered at least kRfDriverRxLen, not the caller's 512, so the cut to the
  // caller's size happens in the library.
  EXPECT_GE(script.rx_capacity.back(), kRfDriverRxLen);
  EXPECT_EQ(script.rx_timeout.back(), 10u);
}

// Register and ACK-list requests are refused with -1 here, and the empty register log confirms
// that the first was not forwarded.
TEST_F(RfIoTest, RouterKnowsOnlyThePacketCodes) {
  vantrx_rx_desc d{};
  EXPECT_EQ(spi_chan_ioctl(VANTRX_IOC_REG_GET, &d), -1);
  EXPECT_EQ(spi_chan_ioctl(VANTRX_IOC_ACK_VIDEO, &d), -1);
  std::lock_guard lock(script.mu);
  EXPECT_TRUE(script.regs.empty());
}

TEST_F(RfIoTest, Crc16) {
  // No input leaves the initial register value, and a null pointer is fine with length 0.
  EXPECT_EQ(crc16_ccitt(nullptr, 0), 0xFFFF);
  const char check[] = "123456789";
  // The well-known check value for polynomial 0x1021 with initial value 0xFFFF, no bit reflection
  // and no final XOR.
  EXPECT_EQ(crc16_ccitt(check, 9), 0x29B1);
}

}  // namespace
}  // namespace camd::rflink_test
