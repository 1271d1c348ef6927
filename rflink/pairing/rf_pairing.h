#pragma once
// Pairing: the chip moves to the pairing channel with the pairing ids of an id
// group, answers the master's SYS pairing beacon (a handshake that fixes a
// session id) and then exchanges USER messages with the master. Start, stop
// and every received pairing packet are handled on the link thread.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "api/rf_api.h"
#include "frame/rf_frame.h"

enum RfPairingState : int32_t {
  RF_PAIRING_IDLE = 0,
  RF_PAIRING_STARTED = 1,  // on the pairing channel, waiting for the SYS beacon
  RF_PAIRING_READY = 2,    // handshake done: USER data flows both ways
};

inline constexpr uint8_t kRfPairingChannel = 120;
inline constexpr uint8_t kRfPairingBeacon = 15;    // command: from the master
inline constexpr uint8_t kRfPairingResponse = 16;  // command: from the slave
inline constexpr uint8_t kRfPairingSys = 'S';
inline constexpr uint8_t kRfPairingUser = 'U';
inline constexpr uint32_t kRfPairingDataLen = 64;

// Air format: the whole payload of a header-type-0 packet, little-endian.
struct RfPairingPayload {
  uint32_t session_id;
  uint16_t data_length;  // USER: 0..64; SYS: 0
  uint8_t command;       // kRfPairingBeacon or kRfPairingResponse
  uint8_t zero0;
  uint16_t seqn;
  uint8_t kind;  // kRfPairingSys or kRfPairingUser
  uint8_t data[kRfPairingDataLen];
  uint8_t zero1;
};
static_assert(sizeof(RfPairingPayload) == 76);
static_assert(offsetof(RfPairingPayload, data_length) == 4 && offsetof(RfPairingPayload, command) == 6 &&
              offsetof(RfPairingPayload, seqn) == 8 && offsetof(RfPairingPayload, kind) == 10 &&
              offsetof(RfPairingPayload, data) == 11);

// Pairing ids of an id group: master (g << 24) | 0xFFFFFF, slave one less;
// group 0 gives 0xFFFFFFFF and 0xFFFFFFFE.
constexpr uint32_t rf_pairing_master_id(uint8_t group) {
  return group == 0 ? 0xFFFFFFFFu : uint32_t(group) << 24 | 0xFFFFFFu;
}
constexpr uint32_t rf_pairing_slave_id(uint8_t group) { return rf_pairing_master_id(group) - 1; }

// One received USER message.
struct RfPairingMsg {
  uint32_t length;
  uint8_t data[kRfPairingDataLen];
};
static_assert(sizeof(RfPairingMsg) == 68);

// Received USER messages not yet taken: a ring of 4 with its own mutex.
class RfPairingQueue {
 public:
  static constexpr size_t kCapacity = 4;
  // 0, or -1 when full.
  int try_push(const RfPairingMsg &m);
  // 0, or -1 when empty.
  int try_pop(RfPairingMsg *out);
  void clear();

 private:
  std::mutex mu_;
  std::array<RfPairingMsg, kCapacity> ring_{};
  size_t read_ = 0;
  size_t count_ = 0;
};

// The pairing state of the link-task context. The session fields are written
// on the link thread and read by rf_send_pairing_data on the caller's thread.
struct RfPairing {
  std::atomic<int32_t> state{RF_PAIRING_IDLE};
  std::atomic<uint32_t> session_id{0};  // 0: none yet
  std::atomic<uint32_t> master_id{0};   // pairing ids of the id group
  std::atomic<uint32_t> slave_id{0};
  std::atomic<uint16_t> seqn{0};
  RfPairingReadCb read_cb = nullptr;  // link thread only
  RfPairingEventCb event_cb = nullptr;
  void *user_data = nullptr;
  uint32_t saved_op_mode = 0;  // LMAC_OP_MODE before pairing
  RfPairingQueue queue;
};

struct RfLinkTaskCtx;
struct RfLinkRequest;

// Link thread: requests 1 and 2, and a management packet that arrived while
// pairing (its MAC header and the bytes between the headers and the CRC).
void rf_pairing_start(RfLinkTaskCtx &l, const RfLinkRequest &r);
void rf_pairing_stop(RfLinkTaskCtx &l);
void rf_pairing_on_packet(RfLinkTaskCtx &l, const RfMacHeader &mac, const uint8_t *payload, size_t length);
// Sends a pairing payload from the own pairing id with the data power (any
// thread): 0 or the sender's negative result.
int rf_pairing_send(const RfPairing &p, const RfPairingPayload &out);
