#pragma once
// PHY and MAC headers of the packets the transceiver puts on the air, the air
// length rule and the CRC-16 that receivers check.
#include <cstddef>
#include <cstdint>

inline constexpr size_t kPhyHeaderLen = 10;
inline constexpr size_t kMacHeaderTxLen = 9;
inline constexpr size_t kMacHeaderRxLen = 14;
inline constexpr size_t kHeaderAreaLen = 24;  // PHY at 0, MAC at 10, zeroed
inline constexpr size_t kRxPayloadOffset = kPhyHeaderLen + kMacHeaderRxLen;  // 24
inline constexpr size_t kCrcLen = 2;
inline constexpr uint32_t kMaxAirLength = 0xFFF;  // 12-bit field

// The PHY header's fields. Transmit: ack_request, phy_mode, length (the air
// length), power_level, power_trim, op_mode; byte 0 bit 7 is always set.
// Receive: payload, hec_error, crc_error, header_type, phy_mode, length.
struct RfPhyHeader {
  bool payload = false;
  bool ack_request = false;
  bool hec_error = false;
  bool crc_error = false;
  uint8_t header_type = 0;
  uint8_t phy_mode = 0;
  uint16_t length = 0;
  uint8_t power_level = 0;
  uint8_t power_trim = 0;
  uint8_t op_mode = 0;
};

// MAC header; ids are big-endian on the air. `third` exists on receive only.
struct RfMacHeader {
  uint8_t header_type = 0;
  uint32_t src_id = 0;
  uint32_t dst_id = 0;
  uint32_t third = 0;
};

// Writes bytes 0-6 of a transmit PHY header (bytes 7-9 are left alone).
void pack_phy_header(const RfPhyHeader &h, uint8_t out[kPhyHeaderLen]);
RfPhyHeader unpack_phy_header(const uint8_t in[kPhyHeaderLen]);
// Writes the 9 transmit bytes.
void pack_mac_header(const RfMacHeader &h, uint8_t out[kMacHeaderTxLen]);
RfMacHeader unpack_mac_header(const uint8_t in[kMacHeaderRxLen]);

// Air length of L payload bytes handed to the driver: L rounded down to a
// multiple of 4, plus 21.
constexpr uint32_t calc_air_length(uint32_t payload_len) { return payload_len - payload_len % 4 + 21; }
// Largest payload whose air length fits the PHY header's 12-bit field.
inline constexpr uint32_t kMaxPayloadLen = ((kMaxAirLength - 21) & ~3u) + 3;
static_assert(calc_air_length(kMaxPayloadLen) <= kMaxAirLength && calc_air_length(kMaxPayloadLen + 1) > kMaxAirLength);

// CRC-16/CCITT-FALSE (0x1021, initial 0xFFFF, no reflection, no final XOR).
uint16_t crc16_ccitt(const void *data, size_t length);
