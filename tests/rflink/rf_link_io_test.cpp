// Data and management packets on every channel, sent and received by the
// library through the real driver, chip model and simulated air, with the
// scripted air peer at the far end.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "chip/lmac_init.h"
#include "frame/rf_io.h"
#include "lmac/lmac_dev.h"
#include "rf_packets.h"
#include "rf_test_context.h"
#include "vantrx_link_fixture.h"

namespace camd::rflink_test {
namespace {

using namespace std::chrono_literals;
using vantrx_test::kChipId;
using vantrx_test::kPeerId;

constexpr uint32_t kSendTimeoutMs = 2000;  // a slot, the ACK window and a loaded machine's delays

class RfLinkIoTest : public vantrx_test::LinkTest {
 protected:
  vantrx_test::LinkOptions options() const override { return vantrx_test::management_link_options(); }

  void SetUp() override {
    LinkTest::SetUp();
    ctx->lmac.cal7_wait_ms = ctx->lmac.cal8_wait_ms = ctx->lmac.vco_wait_ms = 1;
    ASSERT_EQ(lmac_init(ctx->lmac), 0);
  }
  void TearDown() override {
    dalfam_lmac_close_spi();
    LinkTest::TearDown();
  }

  // Polls the receive core with the 1 ms flag until a packet or the deadline.
  int receive(int type, std::vector<uint8_t> &buf, uint32_t *src) {
    auto end = std::chrono::steady_clock::now() + 10s;
    int rc;
    do {
      rc = socket_recvfrom(buf.data(), int(buf.size()), kRfRecvNoWait, src, type);
    } while (rc == kRfErrTimeout && std::chrono::steady_clock::now() < end);
    return rc;
  }

  // A send that asked for an ACK, tried again while the report says NACK or
  // the wait ran out: on a loaded machine the peer's ACK can miss the chip's
  // ACK window now and then (the link layer retries the same way). Every try
  // reaches the peer; the tries are drained from its queue, the last kept.
  template <typename Send>
  int send_acked(Send send, std::optional<air::AirPeer::Heard> *last) {
    int rc = kRfErrNoAck;
    for (int tries = 0; tries < 5 && (rc == kRfErrNoAck || rc == kRfErrTimeout); ++tries) {
      rc = send();
      if (rc == kRfErrNoAck || rc >= 0) *last = peer_->wait_packet(5s);
    }
    return rc;
  }

  TestContext ctx{kChipId};
};

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

TEST_F(RfLinkIoTest, DataSendOnEachChannelIsHeardAndAcknowledged) {
  for (int type : {RF_HDR_VIDEO, RF_HDR_AUDIO, RF_HDR_SMSG}) {
    auto data = pattern(730, uint8_t(type));
    std::array<uint32_t, 2> bitmap{0, 0};
    std::optional<air::AirPeer::Heard> heard;
    auto send = [&] { return rf_send_core(data.data(), 730, 1, kPeerId, bitmap.data(), type, kSendTimeoutMs); };
    ASSERT_EQ(send_acked(send, &heard), 730) << type;
    EXPECT_EQ(bitmap[0] & 1, 1u) << type;
    ASSERT_TRUE(heard.has_value()) << type;
    EXPECT_EQ(heard->type, type);
    EXPECT_EQ(heard->src, kChipId);
    EXPECT_EQ(heard->dst, kPeerId);
    EXPECT_TRUE(heard->ack_request);
    EXPECT_FALSE(heard->crc_bad);
    ASSERT_EQ(heard->body.size(), 753u - 14);  // air length 753
    EXPECT_EQ(heard->body[0] | heard->body[1] << 8, 732);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), heard->body.begin() + 2));
  }
}

TEST_F(RfLinkIoTest, RefusedAckFailsTheSendAndShowsInTheBitmap) {
  auto data = pattern(40, 1);
  std::array<uint32_t, 2> bitmap{0, 0};
  std::optional<air::AirPeer::Heard> heard;
  auto send = [&] { return rf_send_core(data.data(), 40, 1, kPeerId, bitmap.data(), RF_HDR_SMSG, kSendTimeoutMs); };
  ASSERT_EQ(send_acked(send, &heard), 40);
  EXPECT_EQ(bitmap[0] & 1, 1u);
  peer_->refuse_next(1);
  // Each ack-list read clears the driver's history: the refused packet leaves
  // an empty history, and an empty history leaves the caller's bitmap alone.
  bitmap = {0xAAAA0000, 0};
  EXPECT_EQ(rf_send_core(data.data(), 40, 1, kPeerId, bitmap.data(), RF_HDR_SMSG, kSendTimeoutMs), kRfErrNoAck);
  EXPECT_EQ(bitmap[0], 0xAAAA0000u);
  ASSERT_TRUE(peer_->wait_packet(5s).has_value());  // heard, but not acknowledged
}

TEST_F(RfLinkIoTest, DataReceiveOnEachChannelGivesPayloadAndSource) {
  for (int type : {RF_HDR_VIDEO, RF_HDR_AUDIO, RF_HDR_SMSG}) {
    auto data = pattern(500, uint8_t(type));
    peer_->send_packet(uint8_t(type), kChipId, data_body(data));
    std::vector<uint8_t> buf(1024);
    uint32_t src = 0;
    ASSERT_EQ(receive(type, buf, &src), 500) << type;
    EXPECT_EQ(src, kPeerId);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
  }
  // A wrong CRC-16 on the air is flagged by the chip and refused either way.
  peer_->send_packet(RF_HDR_SMSG, kChipId, data_body({1, 2, 3}), air::PeerSendOptions{.bad_crc = true});
  std::vector<uint8_t> buf(64);
  uint32_t src = 0;
  EXPECT_EQ(receive(RF_HDR_SMSG, buf, &src), kRfErrBadPacket);
}

TEST_F(RfLinkIoTest, ManagementPacketsBothWays) {
  const std::vector<uint8_t> touch{6, 0, 0x34, 0x12};
  std::optional<air::AirPeer::Heard> heard;
  ASSERT_EQ(send_acked([&] { return send_mgmt_packet(kPeerId, touch.data(), 4, 4); }, &heard), 0);
  ASSERT_TRUE(heard.has_value());
  EXPECT_EQ(heard->type, RF_HDR_MGMT);
  EXPECT_TRUE(std::equal(touch.begin(), touch.end(), heard->body.begin()));

  const std::vector<uint8_t> poll{2, 0, 7, 0, 1, 15};
  peer_->send_packet(RF_HDR_MGMT, kChipId, poll, air::PeerSendOptions{.ack_request = true});
  std::vector<uint8_t> buf(512);
  int n = -1;
  auto end = std::chrono::steady_clock::now() + 10s;
  do {
    n = recv_mgmt_packet(buf.data(), 512, 10);
  } while (n == kRfErrTimeout && std::chrono::steady_clock::now() < end);
  ASSERT_EQ(n, int(24 + poll.size() + 2));
  RfMacHeader mac = unpack_mac_header(buf.data() + kPhyHeaderLen);
  EXPECT_EQ(mac.header_type, RF_HDR_MGMT);
  EXPECT_EQ(mac.src_id, kPeerId);
  EXPECT_TRUE(std::equal(poll.begin(), poll.end(), buf.begin() + 24));
  uint16_t crc = uint16_t(buf[size_t(n) - 2] << 8 | buf[size_t(n) - 1]);
  EXPECT_EQ(crc, crc16_ccitt(buf.data() + 24, poll.size()));
}

TEST_F(RfLinkIoTest, SystemPacketsGoToEveryListener) {
  std::vector<uint8_t> pairing(76, 0x53);
  EXPECT_EQ(send_sys_packet(0xFFFFFFFE, pairing.data(), 76, RfPowerRec{4, 0}), 0);
  auto heard = peer_->wait_packet(5s);
  ASSERT_TRUE(heard.has_value());
  EXPECT_EQ(heard->type, RF_HDR_BEACON);
  EXPECT_EQ(heard->src, 0xFFFFFFFEu);
  EXPECT_EQ(heard->dst, 0u);
  EXPECT_TRUE(std::equal(pairing.begin(), pairing.end(), heard->body.begin()));
}

}  // namespace
}  // namespace camd::rflink_test
