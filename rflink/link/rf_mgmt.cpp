// Management packets received by the slave, and the TOUCH it sends.
#include "link/rf_mgmt.h"

#include <cstring>

#include "api/rf_internal.h"
#include "api/rf_trace.h"
#include "context/rf_context.h"
#include "frame/rf_io.h"
#include "link/rf_link_thread.h"
#include "link/rf_station.h"
#include "link/rf_timer.h"
#include "lmac/lmac_dev.h"
#include "lmac/lmac_shadow.h"
#include "rf_log.h"

namespace {

// Turns one packet read from the main node into changes of a station's record, link state and
// timers. A packet must pass the length, header and CRC checks before its contents are used; it
// then goes to the pairing code while pairing is active, or otherwise to the station whose id is
// in the MAC header. A beacon lifts a LOST station to BEACON, a POLL lifts it from there to
// ESTABLISHED, and STOP or BREAK ends an established link. The traffic times stored on the way let
// the timer code find quiet links, which send_touch probes.
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Used for the CRC trailer and the beacon's slot: bytes 0x12 0x34 give 0x1234 here, but 0x3412
// from le16.
uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

constexpr RfRegIndex kIdxOpMode = rf_reg_index(1, 0, 0, LMAC_OP_MODE);

// The op mode of the slot flags: the nibble of later packets and LMAC_OP_MODE.
void apply_slot_flags(uint8_t flags) {
  uint32_t op_mode = flags == kRfSlotFlagsOpMode0 ? 0 : 4;
  rf_set_op_mode(op_mode);
  mac_reg_write(kIdxOpMode, op_mode);
}

void process_mgmt_packet(RfLinkTaskCtx &l, RfStat &st, const RfMacHeader &mac, const uint8_t *payload,
                         size_t length, uint64_t now) {
  RF_TRACE(__func__);
  // Four bytes cover command and seqn, the only fields read before the switch; POLL checks for its
  // two extra bytes itself.
  if (length < kRfMgmtShortLen) {
    rf_log(__func__, "Ignore truncated packet: length = %zu\n", length);
    return;
  }
  uint16_t command = le16(payload);
  uint16_t seqn = le16(payload + 2);
  bool established = st.state == RF_LINK_ESTABLISHED;
  switch (command) {
    case RF_MGMT_POLL: {
      if (length < sizeof(RfMgmtPayload)) {
        rf_log(__func__, "Ignore truncated packet: length = %zu\n", length);
        return;
      }
      rf_log(__func__, "POLL Received from %#x, seqn = %hu\n", mac.src_id, seqn);
      // The master's slot for this station, kept as it comes: nothing
      // indexes by it (the slot map is the remote id list's, made by the
      // set-remote-id request).
      st.slot_index = payload[offsetof(RfMgmtPayload, slot_index)];
      apply_slot_flags(payload[offsetof(RfMgmtPayload, slot_flags)]);
      // Only a station already in BEACON is established here. A POLL to a LOST station updates its
      // slot, op mode and receive time but leaves the state alone, so a beacon has to come first.
      if (st.state == RF_LINK_BEACON) {
        set_link_state(st, RF_LINK_ESTABLISHED);
        rf_log(__func__, "Link Established\n");
        rf_timers_established(l);
      }
      st.last_recv_us = now;
      break;
    }
    case RF_MGMT_STOP:
      rf_log(__func__, "STOP Received from %#x, seqn = %hu\n", mac.src_id, seqn);
      // wait_clear leaves the station LOST, so a repeated STOP finds it no longer established and
      // does not restart the link again.
      if (established) {
        wait_clear(st);
        rf_restart_link();
        rf_timers_link_ended(l);
      }
      break;
    case RF_MGMT_BREAK:
      rf_log(__func__, "BREAK Received from %#x, seqn = %hu\n", mac.src_id, seqn);
      // Unlike STOP, BREAK ends the link without calling rf_restart_link.
      if (established) {
        wait_clear(st);
        rf_timers_link_ended(l);
      }
      break;
    case RF_MGMT_TOUCH:
      rf_log(__func__, "TOUCH Received from %#x, seqn = %hu\n", mac.src_id, seqn);
      st.last_recv_us = now;
      break;
    default:
      rf_log(__func__, "Unknown payload command = %d from %#x\n", command, mac.src_id);
      break;
  }
}

}  // namespace

int process_packet_from_spi(RfLinkTaskCtx &l) {
  RF_TRACE(__func__);
  uint8_t buf[kRfMgmtBufLen] = {};
  int n = recv_mgmt_packet(buf, kRfMgmtBufLen, 10);
  if (n <= 0) {
    if (n == -5) RF_TRACE(__func__);
    return n;
  }
  // Must come before any use of buf + n, since the reported length may exceed the buffer.
  if (n > kRfMgmtBufLen) {
    rf_log(__func__, "Ignore oversized packet: length = %d\n", n);
    return kRfErrOversize;
  }
  // Headers and the CRC at least.
  if (n < static_cast<int>(kRxPayloadOffset + kCrcLen)) {
    rf_log(__func__, "Ignore truncated packet: length = %d\n", n);
    return kRfErrBadPacket;
  }
  RfPhyHeader phy = unpack_phy_header(buf);
  if (phy.hec_error || phy.crc_error) {
    rf_log(__func__, "HEC %hhu, CRC %hhu\n", static_cast<unsigned char>(phy.hec_error),
           static_cast<unsigned char>(phy.crc_error));
    return kRfErrBadPacket;
  }
  // The minimum length checked above keeps this unsigned subtraction from wrapping; a packet of
  // exactly that minimum gives length 0.
  size_t length = static_cast<size_t>(n) - kRxPayloadOffset - kCrcLen;
  const uint8_t *payload = buf + kRxPayloadOffset;
  // The CRC is in the last bytes of the packet and covers the payload only, not the PHY and MAC
  // headers in front of it.
  uint16_t got = be16(buf + n - kCrcLen);
  uint16_t want = crc16_ccitt(payload, length);
  if (got != want) {
    rf_log(__func__, "CRC %#x != %#x\n", got, want);
    return kRfErrBadPacket;
  }

  uint64_t now = rf_now_us();
  RfMacHeader mac = unpack_mac_header(buf + kPhyHeaderLen);
  // While pairing is active it takes every packet that passed the checks, even from known
  // stations, so no station state or time is updated below.
  if (l.pairing.state != RF_PAIRING_IDLE) {
    rf_pairing_on_packet(l, mac, payload, length);
    return n;
  }
  RfStat *st = rf_find_station(l, mac.src_id);
  if (st == nullptr) {
    rf_log(__func__, "Ignore un-associated packet from %#x\n", mac.src_id);
    return n;
  }
  switch (mac.header_type) {
    case RF_HDR_BEACON:
      rf_log(__func__, "BEACON from %#x, %hhu, ch %hhu, slot %hu\n", mac.src_id,
             static_cast<unsigned char>(phy.payload), buf[3], be16(buf + 6));
      // Beacons of a station in BEACON or ESTABLISHED only refresh the time, so they never pull an
      // established link back.
      if (st->state == RF_LINK_LOST) set_link_state(*st, RF_LINK_BEACON);
      st->last_beacon_us = now;
      break;
    case RF_HDR_MGMT:
    case RF_HDR_MGMT + 1:
      process_mgmt_packet(l, *st, mac, payload, length, now);
      break;
    default:
      rf_log(__func__, "Unknown header type = %d from %#x\n", mac.header_type, mac.src_id);
      break;
  }
  return n;
}

int send_touch(RfStat &st, uint32_t id) {
  int rc = kRfErrNoAck;
  for (int tries = 0; tries < kRfTouchTries; ++tries) {
    // seqn goes low byte first, as le16 reads it: 0x1234 is sent as 0x34, 0x12.
    uint8_t payload[kRfMgmtShortLen] = {RF_MGMT_TOUCH, 0, static_cast<uint8_t>(st.seqn),
                                        static_cast<uint8_t>(st.seqn >> 8)};
    rc = send_mgmt_packet(id, payload, sizeof(payload), static_cast<uint8_t>(rf_get_op_mode()));
    rf_log(__func__, "id = %#x, seqn = %hu, result = %d\n", id, st.seqn, rc);
    // Each try uses up a number, so a retry goes out with a new seqn rather than repeating the
    // last one.
    ++st.seqn;
    if (rc != kRfErrNoAck && rc != kRfErrTimeout) break;
  }
  return rc;
}
