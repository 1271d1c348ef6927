// Senders: data channels, management, system (pairing) packets and the
// data-send core.
#include <cstring>

#include "context/rf_context.h"
#include "frame/rf_io.h"
#include "lmac/lmac_dev.h"
#include "rf_log.h"
#include "vantrx_ioctl.h"

namespace {

// Builds the headers of data, management and system packets and passes them to send_spi_packet.
// User data enters through rf_send_core, which frames it in the channel's transmit buffer, takes
// the radio settings from the context and calls send_data_packet. Management sends, and data sends
// that ask for an ACK, succeed only if the ACK history read back afterwards has its lowest bit
// set.
constexpr uint8_t kMgmtPhyMode = 10;
constexpr uint32_t kMgmtTimeoutMs = 250;
constexpr uint8_t kSysPhyMode = 9;
constexpr uint8_t kSysOpMode = 15;
constexpr uint32_t kSysTimeoutMs = 50;

// Keeps the low 8 bits, so a getter's -1 for an uninitialised library becomes 255.
uint8_t low_byte(int v) { return static_cast<uint8_t>(v); }

}  // namespace

int send_data_packet(uint32_t dst_id, const void *frame, int frame_len, const RfTxParams &p, uint32_t ack_out[2],
                     int header_type) {
  const RfChannel *ch = rf_channel(header_type);
  if (ch == nullptr || ch->node == RF_NODE_MAIN) return -1;  // data channels only
  RfPhyHeader phy;
  phy.ack_request = p.need_ack != 0;
  phy.phy_mode = p.phy_mode;
  phy.power_level = p.power_level;
  phy.power_trim = p.power_trim;
  phy.op_mode = p.op_mode;
  RfMacHeader mac;
  mac.header_type = static_cast<uint8_t>(header_type);
  mac.src_id = rf_get_local_id();
  mac.dst_id = dst_id;
  int rc = send_spi_packet(phy, mac, frame, frame_len, ch->tx_code, p.timeout_ms, p.need_ack);
  // The history is read only after a successful send that asked for an ACK; otherwise ack_out
  // stays untouched.
  if (rc != 0 || p.need_ack == 0) return rc;

  uint32_t history[2] = {0, 0};
  dalfam_lmac_get_spi_ack_list(history, header_type);
  if (ack_out != nullptr) {
    ack_out[0] = history[0];
    ack_out[1] = history[1];
  }
  // Only bit 0 decides: a first word of 6 returns kRfErrNoAck, although ack_out has received the
  // older bits.
  return (history[0] & 1) != 0 ? 0 : kRfErrNoAck;
}

int send_mgmt_packet(uint32_t dst_id, const void *payload, int length, uint8_t op_mode) {
  RfPhyHeader phy;
  phy.ack_request = true;
  phy.phy_mode = kMgmtPhyMode;
  phy.power_level = low_byte(rf_get_beacon_power_level());
  phy.power_trim = low_byte(rf_get_beacon_power_trim());
  phy.op_mode = op_mode;
  RfMacHeader mac;
  mac.header_type = RF_HDR_MGMT;
  mac.src_id = rf_get_local_id();
  mac.dst_id = dst_id;
  int rc = send_spi_packet(phy, mac, payload, length, VANTRX_IOC_TX_MGMT, kMgmtTimeoutMs, 1);
  if (rc != 0) return rc;
  uint32_t history[2] = {0, 0};
  int count = dalfam_lmac_get_spi_ack_list(history, RF_HDR_MGMT);
  // A count of zero or less is treated like a missing ACK.
  return count > 0 && (history[0] & 1) != 0 ? 0 : kRfErrNoAck;
}

int send_sys_packet(uint32_t src_id, const void *payload, int length, const RfPowerRec &power) {
  RfPhyHeader phy;
  phy.ack_request = true;  // set on the air, but nobody waits for the ACK
  phy.phy_mode = kSysPhyMode;
  phy.power_level = power.power_level;
  phy.power_trim = power.power_trim;
  phy.op_mode = kSysOpMode;
  RfMacHeader mac;
  mac.header_type = RF_HDR_BEACON;
  // The source id comes from the caller here, whereas the other senders use rf_get_local_id.
  mac.src_id = src_id;
  mac.dst_id = 0;
  return send_spi_packet(phy, mac, payload, length, VANTRX_IOC_TX_MGMT, kSysTimeoutMs, 0);
}

int rf_send_core(const void *payload, int length, int need_ack, uint32_t remote_id, uint32_t ack_out[2],
                 int header_type, uint32_t timeout_ms) {
  uint8_t *buf = rf_get_tx_buffer(header_type);
  if (buf == nullptr) return -1;
  if (length < 0 || (payload == nullptr && length > 0)) return kRfErrInval;
  if (length > kRfMaxDataPayload) return kRfErrOversize;

  // The little-endian prefix counts itself: 300 payload bytes give 302 (0x012E), stored as 0x2E,
  // 0x01. The receive core subtracts the same 2.
  int frame_len = length + 2;
  buf[0] = static_cast<uint8_t>(frame_len);
  buf[1] = static_cast<uint8_t>(frame_len >> 8);
  if (length > 0) std::memcpy(buf + 2, payload, static_cast<size_t>(length));

  RfTxParams p;
  p.phy_mode = low_byte(rf_get_data_phy_mode());
  p.power_level = low_byte(rf_get_data_power_level());
  p.power_trim = low_byte(rf_get_data_power_trim());
  p.op_mode = low_byte(rf_get_op_mode());
  p.need_ack = static_cast<uint8_t>(need_ack & 1);
  p.timeout_ms = timeout_ms;

  uint32_t history[2] = {0, 0};
  int rc = send_data_packet(remote_id, buf, frame_len, p, history, header_type);
  // The words stay zero when the send failed or no ACK was requested. Older set bits also lead
  // here, so ack_out can be filled while rc is kRfErrNoAck.
  if ((history[0] | history[1]) != 0) {
    if (ack_out != nullptr) {
      ack_out[0] = history[0];
      ack_out[1] = history[1];
    }
    rf_stat_set_last_ack_send(remote_id, rf_now_us());
  }
  return rc == 0 ? length : rc;
}
