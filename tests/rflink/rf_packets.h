#pragma once
// Received packets as the driver stores them, for scripted receives: PHY header,
// MAC header, the body and its CRC-16.
#include <cstdint>
#include <vector>

#include "frame/rf_frame.h"

namespace camd::rflink_test {

struct RxPacket {
  uint8_t type = 13;
  uint32_t src = 0x0B0B0002;
  uint32_t dst = 0x0C0A0001;
  bool hec_error = false;
  bool crc_error = false;
  bool wrong_crc = false;  // carry a CRC-16 that does not match the body
};

// body: the bytes after the MAC header (length field and payload of a data packet).
inline std::vector<uint8_t> rx_packet(const std::vector<uint8_t> &body, const RxPacket &o = {}) {
  std::vector<uint8_t> p(kRxPayloadOffset, 0);
  uint16_t len = static_cast<uint16_t>(14 + body.size() + 2);
  p[0] = static_cast<uint8_t>(0x80 | (o.hec_error ? 0x40 : 0) | (o.crc_error ? 0x20 : 0) | (o.type & 0x1F));
  p[1] = static_cast<uint8_t>(0x90 | (len >> 8 & 0x0F));
  p[2] = static_cast<uint8_t>(len);
  p[10] = static_cast<uint8_t>(o.type << 1);
  for (int i = 0; i < 4; ++i) {
    p[11 + i] = static_cast<uint8_t>(o.src >> (24 - 8 * i));
    p[15 + i] = static_cast<uint8_t>(o.dst >> (24 - 8 * i));
  }
  p.insert(p.end(), body.begin(), body.end());
  uint16_t crc = crc16_ccitt(body.data(), body.size());
  if (o.wrong_crc) crc ^= 0x5555;
  p.push_back(static_cast<uint8_t>(crc >> 8));
  p.push_back(static_cast<uint8_t>(crc));
  return p;
}

// A data body: u16 little-endian length field, then the payload.
inline std::vector<uint8_t> data_body(const std::vector<uint8_t> &payload, int field = -1) {
  uint16_t f = static_cast<uint16_t>(field >= 0 ? field : static_cast<int>(payload.size()) + 2);
  std::vector<uint8_t> b{static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

}  // namespace camd::rflink_test
