// Receivers: data channels with the receive core, and management.
#include <cstring>

#include "context/rf_context.h"
#include "frame/rf_io.h"
#include "lmac/lmac_dev.h"
#include "rf_log.h"
#include "vantrx_ioctl.h"

namespace {

constexpr size_t kLenFieldLen = 2;
// PHY and MAC header, length field and CRC: the least a data packet holds.
constexpr int kMinDataPacket = static_cast<int>(kRxPayloadOffset + kLenFieldLen + kCrcLen);

uint16_t get_le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

int recv_data_packet(void *buffer, int capacity, uint32_t flags, int header_type) {
  const RfChannel *ch = rf_channel(header_type);
  if (ch == nullptr || ch->node == RF_NODE_MAIN) return -1;  // data channels only
  return recv_spi_packet(buffer, capacity, ch->rx_code, (flags & kRfRecvNoWait) != 0 ? 1 : 0);
}

int recv_mgmt_packet(void *buffer, int capacity, uint32_t timeout_ms) {
  return recv_spi_packet(buffer, capacity, VANTRX_IOC_RX_MGMT, timeout_ms);
}

int socket_recvfrom(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id, int header_type) {
  uint8_t *rx = rf_get_rx_buffer(header_type);
  if (rx == nullptr) return -1;
  if (buffer_len < 0 || (buffer == nullptr && buffer_len > 0)) return kRfErrInval;

  int n = recv_data_packet(rx, kRfChanBufLen, flags, header_type);
  if (n <= 0) return n;
  if (n > kRfChanBufLen) {
    rf_log(__func__, "Ignore oversized packet: length = %d\n", n);
    return kRfErrOversize;
  }
  uint64_t now = rf_now_us();

  // Too short to hold the headers, the length field and the CRC.
  if (n < kMinDataPacket) {
    rf_log(__func__, "Ignore truncated packet: length = %d\n", n);
    return kRfErrBadPacket;
  }

  RfPhyHeader phy = unpack_phy_header(rx);
  if (phy.hec_error || phy.crc_error) {
    rf_log(__func__, "HEC %hhu, CRC %hhu\n", static_cast<unsigned char>(phy.hec_error),
           static_cast<unsigned char>(phy.crc_error));
    return kRfErrBadPacket;
  }
  if (rf_get_rx_crc_check() != 0) {
    uint16_t got = static_cast<uint16_t>(rx[n - 2] << 8 | rx[n - 1]);
    uint16_t want = crc16_ccitt(rx + kRxPayloadOffset, static_cast<size_t>(n) - kRxPayloadOffset - kCrcLen);
    if (got != want) {
      rf_log(__func__, "CRC %#x != %#x\n", got, want);
      return kRfErrBadPacket;
    }
  }

  RfMacHeader mac = unpack_mac_header(rx + kPhyHeaderLen);
  uint16_t field = get_le16(rx + kRxPayloadOffset);
  if (field >= kRfChanBufLen) {
    rf_log(__func__, "Ignore oversized packet: length = %hu\n", field);
    rf_stat_set_last_recv(mac.src_id, now);
    return kRfErrOversize;
  }
  // The length field counts itself. A field that claims more than was
  // received (before the CRC) marks a damaged packet; the copy never reaches
  // past the caller's buffer.
  size_t copy = field < 3 ? 0 : field - kLenFieldLen;
  size_t received = static_cast<size_t>(n) - kRxPayloadOffset - kLenFieldLen - kCrcLen;
  if (copy > received) {
    rf_log(__func__, "Ignore truncated packet: length = %hu, received %zu\n", field, received);
    return kRfErrBadPacket;
  }
  if (copy > static_cast<size_t>(buffer_len)) copy = static_cast<size_t>(buffer_len);
  if (copy > 0) std::memcpy(buffer, rx + kRxPayloadOffset + kLenFieldLen, copy);
  if (src_id != nullptr) *src_id = mac.src_id;
  rf_stat_set_last_recv(mac.src_id, now);
  return static_cast<int>(copy);
}
