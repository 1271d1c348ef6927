// Header packing and CRC-16.
#include "frame/rf_frame.h"

#include <array>

namespace {

// Converts packet headers between structs and air bytes with shifts and masks, so host byte order
// and struct padding do not matter, and computes the CRC-16 from a table built at compile time.
// The two directions are not mirror images: power settings and op mode are only packed, while the
// error flags and the MAC field third are only unpacked.
void put_be32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
uint32_t get_be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Entry i is the register after byte i is shifted through from zero. For i = 1 the set bit reaches
// the top after seven shifts, and the eighth yields 0x1021.
constexpr std::array<uint16_t, 256> make_crc16_table() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = uint16_t(i << 8);
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) != 0 ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
    t[i] = c;
  }
  return t;
}
constexpr auto kCrc16Table = make_crc16_table();

}  // namespace

void pack_phy_header(const RfPhyHeader &h, uint8_t out[kPhyHeaderLen]) {
  out[0] = uint8_t(0x80 | (h.ack_request ? 0x08 : 0));
  // Mode 9 with length 1021 (0x3FD) gives 0x93 here and 0xFD in the next byte. Length bits above
  // the twelfth are dropped, so the caller must limit it first.
  out[1] = uint8_t((h.phy_mode & 0x0F) << 4 | (h.length >> 8 & 0x0F));
  out[2] = uint8_t(h.length);
  out[3] = h.power_level;
  out[4] = h.power_trim;
  out[5] = 0;
  out[6] = uint8_t((h.op_mode & 0x0F) << 4);
}

RfPhyHeader unpack_phy_header(const uint8_t in[kPhyHeaderLen]) {
  RfPhyHeader h;
  h.payload = (in[0] & 0x80) != 0;
  h.hec_error = (in[0] & 0x40) != 0;
  h.crc_error = (in[0] & 0x20) != 0;
  h.header_type = in[0] & 0x1F;
  h.phy_mode = in[1] >> 4;
  h.length = uint16_t((in[1] & 0x0F) << 8 | in[2]);
  return h;
}

void pack_mac_header(const RfMacHeader &h, uint8_t out[kMacHeaderTxLen]) {
  out[0] = uint8_t((h.header_type & 0x1F) << 1);
  put_be32(out + 1, h.src_id);
  put_be32(out + 5, h.dst_id);
}

RfMacHeader unpack_mac_header(const uint8_t in[kMacHeaderRxLen]) {
  RfMacHeader h;
  h.header_type = (in[0] >> 1) & 0x1F;
  h.src_id = get_be32(in + 1);
  h.dst_id = get_be32(in + 5);
  h.third = get_be32(in + 9);
  return h;
}

uint16_t crc16_ccitt(const void *data, size_t length) {
  const auto *p = static_cast<const uint8_t *>(data);
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) crc = uint16_t(crc << 8) ^ kCrc16Table[((crc >> 8) ^ p[i]) & 0xFF];
  return crc;
}
