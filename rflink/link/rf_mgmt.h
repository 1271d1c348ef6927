#pragma once
// Management packets of the slave: BEACON, POLL, TOUCH, STOP and BREAK as
// received, and the TOUCH that checks a quiet link.
#include <cstddef>
#include <cstdint>

#include "link/rf_link_ctx.h"

// Commands of a management payload.
enum RfMgmtCommand : uint16_t {
  RF_MGMT_STOP = 1,
  RF_MGMT_POLL = 2,
  RF_MGMT_TOUCH = 6,
  RF_MGMT_BREAK = 10,
};

// Air format: the payload of a header-type-5 packet right after the MAC
// header, little-endian. POLL carries the slot index and flags (6 bytes), the
// others end after seqn (4 bytes).
struct RfMgmtPayload {
  uint16_t command;
  uint16_t seqn;  // the sender's counter of the station
  uint8_t slot_index;
  uint8_t slot_flags;
};
static_assert(sizeof(RfMgmtPayload) == 6);
inline constexpr size_t kRfMgmtShortLen = 4;

// Receive buffer of a management packet.
inline constexpr int kRfMgmtBufLen = 512;
// Slot flags of a POLL that select op mode 0 (else 4).
inline constexpr uint8_t kRfSlotFlagsOpMode0 = 15;
// Tries of a TOUCH.
inline constexpr int kRfTouchTries = 16;

// Reads and handles one management packet: its length, or the negative
// result of the receive or of the checks (-90 oversized, -194 damaged).
int process_packet_from_spi(RfLinkTaskCtx &l);
// Sends TOUCH to the station of id: up to 16 tries while the result is -161
// or -11. The last result.
int send_touch(RfStat &st, uint32_t id);
