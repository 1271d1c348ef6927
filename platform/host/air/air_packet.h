#pragma once
// The simulated air between the camera's transceiver chip model and its far end
// (the recorder simulator, or the scripted air peer of the tests). Every air
// packet travels as one UDP datagram on the loopback address. This header is the
// one definition of that format; docs/air.md describes it for people.
//
// A datagram is an AirHeader followed by the kind's body:
//   kData: AirData (the PHY and MAC header as the sending chip took them from its
//          TX FIFO), then the air body (air length - 14 bytes), then the CRC-16
//          of the air body, big-endian.
//   kAck:  nothing; seq names the data packet that is acknowledged.
//   kNoAck: nothing; the receiver of the data packet seq does not acknowledge it
//          (or the air lost its ACK). Not an air packet: it tells the sender's
//          simulation what the air did, so that the sender never has to guess
//          from how long a thread took (docs/air.md, "Air time").
// All multi-byte fields of AirHeader are little-endian; the PHY and MAC header
// bytes are carried exactly as the chip's FIFO holds them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace camd::air {

inline constexpr uint32_t kAirMagic = 0x52494156;  // "VAIR" in memory order
inline constexpr uint8_t kAirVersion = 2;

enum class AirKind : uint8_t {
  kData = 1,
  kAck = 2,
  kNoAck = 3,
};

// AirHeader.flags
// The sender waits for the packet's report (its PHY ACK request bit). Every
// unicast data packet is answered, with the flag or without.
inline constexpr uint8_t kAirFlagAckRequest = 0x01;

struct AirHeader {
  uint32_t magic;       // kAirMagic
  uint8_t version;      // kAirVersion
  uint8_t kind;         // AirKind
  uint8_t rf_channel;   // the sender's LMAC_RF_CH; receivers hear only their own channel
  uint8_t flags;        // kAirFlag*
  uint32_t seq;         // sender's packet number; a kAck repeats the acknowledged one
  uint32_t src_id;      // sender's chip id (LMAC_ID)
  uint32_t dst_id;      // destination chip id; 0 = every listener
  uint16_t body_length; // bytes after this header
  uint8_t hec;          // kData: CRC-8 over the 24 bytes of AirData; else 0
  uint8_t reserved;     // 0
  // Air time (the host's monotonic clock, in ns) at which the packet has wholly
  // arrived at its receiver; set by the sending AirLink.
  uint64_t arrival_ns;
};
static_assert(sizeof(AirHeader) == 32);
static_assert(offsetof(AirHeader, kind) == 5);
static_assert(offsetof(AirHeader, seq) == 8);
static_assert(offsetof(AirHeader, dst_id) == 16);
static_assert(offsetof(AirHeader, body_length) == 20);
static_assert(offsetof(AirHeader, hec) == 22);
static_assert(offsetof(AirHeader, arrival_ns) == 24);

// The 24-byte header area that the driver writes behind the 0x1F command: the
// 10-byte PHY header and the 14-byte MAC header.
inline constexpr size_t kPhyLen = 10;
inline constexpr size_t kMacLen = 14;
struct AirData {
  uint8_t phy[kPhyLen];
  uint8_t mac[kMacLen];
};
static_assert(sizeof(AirData) == 24);
static_assert(offsetof(AirData, mac) == 10);

inline constexpr size_t kCrcLen = 2;
// Longest air length the 12-bit PHY length field can carry.
inline constexpr uint32_t kMaxAirLength = 0xFFF;
// The air length counts the MAC header and the air body.
inline constexpr uint32_t kMinAirLength = kMacLen;
inline constexpr size_t kMaxDatagram =
    sizeof(AirHeader) + sizeof(AirData) + (kMaxAirLength - kMacLen) + kCrcLen;

// Transmitted PHY header byte 0 and 1 fields.
inline constexpr uint8_t kPhyAckRequest = 0x08;  // byte 0 bit 3
// Received PHY header byte 0 (as the receiving chip rewrites it).
inline constexpr uint8_t kRxPayload = 0x80;      // a payload follows
inline constexpr uint8_t kRxHecError = 0x40;
inline constexpr uint8_t kRxCrcError = 0x20;
inline constexpr uint8_t kRxTypeMask = 0x1F;

// PHY header helpers (byte 1 bits 0-3 and byte 2: 12-bit length; byte 1 bits 4-7:
// PHY mode).
inline uint32_t phy_length(const uint8_t *phy) { return (uint32_t(phy[1] & 0x0F) << 8) | phy[2]; }
inline uint8_t phy_mode(const uint8_t *phy) { return phy[1] >> 4; }
// MAC header helpers (byte 0 bits 1-5 header type; bytes 1-4 source and 5-8
// destination id, big-endian).
inline uint8_t mac_type(const uint8_t *mac) { return (mac[0] >> 1) & 0x1F; }
inline uint32_t be32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void put_be32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline uint32_t mac_src(const uint8_t *mac) { return be32(mac + 1); }
inline uint32_t mac_dst(const uint8_t *mac) { return be32(mac + 5); }

// ---- What the RF link puts into the air body ---------------------------------
// MAC header types.
enum class AirType : uint8_t {
  kBeacon = 0,  // beacons and pairing packets
  kMgmt = 5,    // management packets (6 is taken like 5)
  kVideo = 9,
  kAudio = 11,
  kSmsg = 13,
};

// Management packet body (header type 5), little-endian: a command and the
// sender's per-station counter; a POLL adds the slot index and slot flags.
enum class MgmtCommand : uint16_t { kStop = 1, kPoll = 2, kTouch = 6, kBreak = 10 };
struct AirMgmt {
  uint16_t command;  // MgmtCommand
  uint16_t seqn;
  uint8_t slot_index;  // POLL only
  uint8_t slot_flags;  // POLL only: 15 selects op mode 0, others 4
};
static_assert(sizeof(AirMgmt) == 6);
inline constexpr size_t kMgmtShortLen = 4;  // every command but POLL

// Pairing packet body (header type 0, destination 0, on the pairing channel),
// 76 bytes, little-endian. The source id is the sender's pairing id: for id
// group g (0 = none) the master's is (g << 24) | 0xFFFFFF (0xFFFFFFFF for 0),
// the slave's one less.
inline constexpr uint8_t kPairingChannel = 120;
inline constexpr uint8_t kPairingBeacon = 15;    // master: SYS to open the handshake, USER data
inline constexpr uint8_t kPairingResponse = 16;  // slave: SYS answer, USER data
inline constexpr uint8_t kPairingSys = 'S';
inline constexpr uint8_t kPairingUser = 'U';
inline constexpr size_t kPairingDataLen = 64;
struct AirPairing {
  uint32_t session_id;   // chosen by the master; the slave adopts the first it sees
  uint16_t data_length;  // USER: 0..64, SYS: 0
  uint8_t command;       // kPairingBeacon or kPairingResponse
  uint8_t zero0;
  uint16_t seqn;
  uint8_t kind;  // kPairingSys or kPairingUser
  uint8_t data[kPairingDataLen];
  uint8_t zero1;
};
static_assert(sizeof(AirPairing) == 76);
static_assert(offsetof(AirPairing, command) == 6 && offsetof(AirPairing, seqn) == 8 &&
              offsetof(AirPairing, kind) == 10 && offsetof(AirPairing, data) == 11);
constexpr uint32_t pairing_master_id(uint8_t group) {
  return group == 0 ? 0xFFFFFFFFu : (uint32_t(group) << 24) | 0xFFFFFFu;
}
constexpr uint32_t pairing_slave_id(uint8_t group) { return pairing_master_id(group) - 1; }

// Data packet body (header types 9, 11, 13): a u16 little-endian length that
// counts itself and the payload, then the payload; a sender's chip may pad
// the body behind it.
inline constexpr size_t kDataPrefixLen = 2;

// CRC-16/CCITT-FALSE (0x1021, initial 0xFFFF, no reflection, no final XOR).
uint16_t crc16(std::span<const uint8_t> data);
// CRC-8 (polynomial 0x07, initial 0), the header check of a data packet.
uint8_t crc8(std::span<const uint8_t> data);

// One data packet as both ends see it.
struct DataPacket {
  AirHeader head{};
  AirData hdr{};
  std::vector<uint8_t> body;  // air length - 14 bytes
  uint16_t crc = 0;           // as carried on the air
};

// Builds a data datagram. body.size() must be air length - 14 (the air length
// is taken from the PHY header, which must agree); the CRC and HEC are computed.
std::vector<uint8_t> build_data(const AirHeader &head, const AirData &hdr,
                                std::span<const uint8_t> body);
// Builds an acknowledgement of `seq` sent by `src` to `dst`.
std::vector<uint8_t> build_ack(uint8_t rf_channel, uint32_t seq, uint32_t src, uint32_t dst);
// Builds the answer of a data packet's receiver: kAck or kNoAck.
std::vector<uint8_t> build_answer(AirKind kind, uint8_t rf_channel, uint32_t seq, uint32_t src, uint32_t dst);

// Why a datagram was not accepted.
enum class ParseError { kNone, kShort, kMagic, kVersion, kLength, kKind };

// Checks a datagram's header: magic, version, kind, body_length against the
// datagram and, for data, against the PHY air length. On success the header is
// returned; the body is then a valid kData or kAck body.
std::optional<AirHeader> parse_header(std::span<const uint8_t> datagram, ParseError *why = nullptr);
// The header of a data datagram whose receiver owes its sender an answer: every
// one that names one destination (with the ACK request or without), even when
// the rest of it is unreadable (a bit error in its PHY header); nullopt for
// every other datagram (broadcasts, answers, malformed headers).
std::optional<AirHeader> answer_owed(std::span<const uint8_t> datagram);
// Splits a datagram already accepted by parse_header as kData.
DataPacket parse_data(std::span<const uint8_t> datagram);

// True when the carried HEC or CRC do not match the header or the body.
bool hec_bad(const DataPacket &p);
bool crc_bad(const DataPacket &p);

}  // namespace camd::air
