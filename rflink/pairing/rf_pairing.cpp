// Pairing on the link thread: start and stop, the chip's pairing mode, and
// the pairing packets of the master.
#include "pairing/rf_pairing.h"

#include <cstdlib>
#include <cstring>

#include "api/rf_internal.h"
#include "context/rf_context.h"
#include "frame/rf_io.h"
#include "link/rf_link_ctx.h"
#include "link/rf_station.h"
#include "link/rf_timer.h"
#include "lmac/lmac_dev.h"
#include "lmac/lmac_shadow.h"
#include "rf_log.h"

namespace {

// Moves the chip onto the pairing channel and back, and handles the packets that arrive there.
// rf_pairing_start fills the session fields, disarms three link timers and writes the pairing ids
// and channel. The first beacon fixes the session id, and a SYS beacon moves the state from
// STARTED to READY, after which USER beacons go to the queue and the read callback.
// rf_pairing_stop empties the queue, restores the normal registers, clears the session and
// restarts the link. All steps share the RfPairing in the link context, which API calls on other
// threads read too.
constexpr RfRegIndex kIdxSlaveId = rf_reg_index(4, 0, 0, LMAC_SLAVE_ID);
constexpr RfRegIndex kIdxRfCh = rf_reg_index(1, 0, 0, LMAC_RF_CH);
constexpr RfRegIndex kIdxOpMode = rf_reg_index(1, 0, 0, LMAC_OP_MODE);
constexpr RfRegIndex kIdxConfig2Bit2 = rf_reg_index(1, 1, 2, LMAC_CONFIG2);

void enter_pairing_mode(RfPairing &p) {
  // This comes from the shadow, as mac_reg_read does not refresh this index from the chip.
  // leave_pairing_slave writes it back.
  p.saved_op_mode = mac_reg_read(kIdxOpMode);
  mac_reg_write(kIdxMasterId, p.master_id);
  mac_reg_write(kIdxSlaveId, p.slave_id);
  mac_reg_write(kIdxRfCh, kRfPairingChannel);
  mac_reg_write(kIdxOpMode, p.saved_op_mode);
  // This bit is set only while pairing: it is the last register write here and also the last one
  // in leave_pairing_slave.
  mac_reg_write(kIdxConfig2Bit2, 1);
}

void leave_pairing_slave(RfLinkTaskCtx &l) {
  mac_reg_write(kIdxMasterId, l.remote_ids[0]);
  mac_reg_write(kIdxSlaveId, rf_get_local_id());
  mac_reg_write(kIdxRfCh, 0);
  mac_reg_write(kIdxOpMode, l.pairing.saved_op_mode);
  mac_reg_write(kIdxConfig2Bit2, 0);
  l.table.for_each([](uint32_t, RfStat *st) { wait_clear(*st); });
}

// Zeroing session_id lets the next pairing accept a new session, since process_beacon_packet
// adopts an id only while the field is 0. The state and the queue are left to the caller.
void clear_session(RfPairing &p) {
  p.session_id = 0;
  p.read_cb = nullptr;
  p.event_cb = nullptr;
  p.user_data = nullptr;
  p.master_id = 0;
  p.slave_id = 0;
  p.seqn = 0;
  p.saved_op_mode = 0;
}

void send_pairing_response(RfPairing &p) {
  RfPairingPayload r{};
  r.session_id = p.session_id;
  r.command = kRfPairingResponse;
  // The atomic increment keeps numbers distinct from those rf_send_pairing_data takes on another
  // thread; after 65535 the counter goes on at 0.
  r.seqn = p.seqn.fetch_add(1);
  r.kind = kRfPairingSys;
  int rc = rf_pairing_send(p, r);
  rf_log(__func__, "seqn = %hu, session id = %u, result = %d\n", r.seqn, r.session_id, rc);
}

// A USER message for the application: queued (a full queue drops it), then
// the read callback.
void deliver(RfPairing &p, const RfPairingPayload &in) {
  RfPairingMsg m{};
  // The length comes from the air, so it is capped to keep the copy inside both arrays: a
  // data_length of 200 copies 64 bytes.
  m.length = in.data_length < kRfPairingDataLen ? in.data_length : kRfPairingDataLen;
  std::memcpy(m.data, in.data, m.length);
  p.queue.try_push(m);
  // The callback also runs when the queue was full and the message was dropped, so calls do not
  // count stored messages.
  if (p.read_cb != nullptr) p.read_cb(p.user_data);
}

void process_beacon_packet(RfPairing &p, const RfPairingPayload &in) {
  // With no session yet, a beacon carrying id 7 sets it to 7; a later beacon with id 9 is then
  // dropped.
  if (p.session_id == 0) p.session_id = in.session_id;
  if (in.session_id != p.session_id) {
    rf_log(__func__, "Mismatched session id: %u != %u\n", in.session_id, p.session_id.load());
    return;
  }
  switch (in.kind) {
    case kRfPairingSys:
      rf_log(__func__, "SYS packet, session id = %u, seqn = %hu\n", in.session_id, in.seqn);
      // Repeated SYS beacons are answered as well, but the READY event is raised only on the
      // change from STARTED.
      send_pairing_response(p);
      if (p.state == RF_PAIRING_STARTED) {
        p.state = RF_PAIRING_READY;
        if (p.event_cb != nullptr) p.event_cb(RF_PAIRING_EVENT_READY, p.user_data);
      }
      break;
    case kRfPairingUser:
      rf_log(__func__, "USER packet, session id = %u, seqn = %hu\n", in.session_id, in.seqn);
      if (p.state == RF_PAIRING_READY) deliver(p, in);
      break;
    default:
      rf_log(__func__, "Unknown packet type = %d\n", in.kind);
      break;
  }
}

void process_beacon_response_packet(RfPairing &p, const RfPairingPayload &in) {
  // A response has to match the session already fixed; unlike a beacon, it never sets the id.
  if (in.session_id != p.session_id) {
    rf_log(__func__, "Mismatched session id: %u != %u\n", in.session_id, p.session_id.load());
    return;
  }
  switch (in.kind) {
    case kRfPairingSys:
      rf_log(__func__, "SYS packet, session id = %u, seqn = %hu\n", in.session_id, in.seqn);
      break;
    case kRfPairingUser:
      rf_log(__func__, "USER packet, session id = %u, seqn = %hu\n", in.session_id, in.seqn);
      deliver(p, in);
      break;
    default:
      rf_log(__func__, "Unknown packet type = %d\n", in.kind);
      break;
  }
}

}  // namespace

int rf_pairing_send(const RfPairing &p, const RfPairingPayload &out) {
  // The power settings are read for each packet, so a change applies from the next send.
  RfPowerRec power{static_cast<uint8_t>(rf_get_data_power_level()), static_cast<uint8_t>(rf_get_data_power_trim())};
  return send_sys_packet(p.slave_id, &out, sizeof(out), power);
}

void rf_pairing_start(RfLinkTaskCtx &l, const RfLinkRequest &r) {
  RfPairing &p = l.pairing;
  p.read_cb = r.pairing.read_cb;
  p.event_cb = r.pairing.event_cb;
  p.user_data = r.pairing.user_data;
  p.master_id = rf_pairing_master_id(r.pairing.id_group);
  p.slave_id = rf_pairing_slave_id(r.pairing.id_group);
  p.seqn = static_cast<uint16_t>(std::rand());
  if (p.state != RF_PAIRING_IDLE) return;
  // The timers are disarmed before the chip leaves its normal channel; rf_pairing_stop arms the
  // recover timer again.
  rf_timer_disarm(l.timers.check_link);
  rf_timer_disarm(l.timers.recover);
  rf_timer_disarm(l.timers.reinit);
  set_all_lost_link_safely(l);
  enter_pairing_mode(p);
  // Set after the register writes, so a thread that sees STARTED knows they have been issued.
  p.state = RF_PAIRING_STARTED;
}

void rf_pairing_stop(RfLinkTaskCtx &l) {
  RfPairing &p = l.pairing;
  if (p.state == RF_PAIRING_IDLE) return;
  p.queue.clear();
  // This must come before clear_session, which zeroes the saved operating mode that is written
  // back here.
  leave_pairing_slave(l);
  clear_session(p);
  rf_restart_link();
  p.state = RF_PAIRING_IDLE;
  rf_timer_arm(l.timers.recover, kRfRecoverPeriodMs);
}

void rf_pairing_on_packet(RfLinkTaskCtx &l, const RfMacHeader &mac, const uint8_t *payload, size_t length) {
  if (mac.header_type != RF_HDR_BEACON) {
    rf_log(__func__, "Unknown header type = %d from %#x\n", mac.header_type, mac.src_id);
    return;
  }
  // A longer payload is accepted, and its bytes after the first 76 are ignored.
  if (length < sizeof(RfPairingPayload)) {
    rf_log(__func__, "Ignore truncated packet: length = %zu\n", length);
    return;
  }
  RfPairingPayload in;
  // Copied because the byte pointer need not be aligned for the structure.
  std::memcpy(&in, payload, sizeof(in));
  switch (in.command) {
    case kRfPairingBeacon:
      rf_log(__func__, "PAIRING BEACON Received from %#x\n", mac.src_id);
      process_beacon_packet(l.pairing, in);
      break;
    case kRfPairingResponse:
      rf_log(__func__, "PAIRING RESPONSE Received from %#x\n", mac.src_id);
      process_beacon_response_packet(l.pairing, in);
      break;
    default:
      rf_log(__func__, "Unknown payload command = %d from %#x\n", in.command, mac.src_id);
      break;
  }
}
