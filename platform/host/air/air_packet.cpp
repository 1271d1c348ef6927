/*
 * Builds the datagrams of the simulated air and takes them apart again. A data datagram must pass
 * parse_header before parse_data may split it; hec_bad and crc_bad then judge the split packet, so
 * a wrong checksum does not reject a packet but is left to the caller. answer_owed works on the
 * raw datagram, apart from that path. No function keeps state between calls.
 */
#include "air_packet.h"

#include <array>
#include <cstring>

namespace camd::air {

namespace {

// Each entry is its index byte run through eight shifts from a zero start, so crc16 can take a
// whole byte per step. Entry 1 reaches 0x8000 after seven shifts and 0x1021 after the eighth.
constexpr std::array<uint16_t, 256> make_crc16_table() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t c = uint16_t(i << 8);
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
    t[i] = c;
  }
  return t;
}
constexpr auto kCrc16Table = make_crc16_table();

}  // namespace

uint16_t crc16(std::span<const uint8_t> data) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : data) crc = uint16_t((crc << 8) ^ kCrc16Table[((crc >> 8) ^ b) & 0xFF]);
  return crc;
}

uint8_t crc8(std::span<const uint8_t> data) {
  uint8_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x07) : uint8_t(crc << 1);
  }
  return crc;
}

std::vector<uint8_t> build_data(const AirHeader &head, const AirData &hdr,
                                std::span<const uint8_t> body) {
  AirHeader h = head;
  h.magic = kAirMagic;
  h.version = kAirVersion;
  h.kind = uint8_t(AirKind::kData);
  // A 4-byte body gives 24 + 4 + 2 = 30 here and a 62-byte datagram. The fields set in this block
  // replace the caller's; the rest of head passes through.
  h.body_length = uint16_t(sizeof(AirData) + body.size() + kCrcLen);
  h.hec = crc8({reinterpret_cast<const uint8_t *>(&hdr), sizeof(hdr)});
  h.reserved = 0;
  std::vector<uint8_t> out(sizeof(h) + h.body_length);
  std::memcpy(out.data(), &h, sizeof(h));
  std::memcpy(out.data() + sizeof(h), &hdr, sizeof(hdr));
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!body.empty()) std::memcpy(out.data() + sizeof(h) + sizeof(hdr), body.data(), body.size());
  uint16_t crc = crc16(body);
  out[out.size() - 2] = uint8_t(crc >> 8);
  out[out.size() - 1] = uint8_t(crc);
  return out;
}

std::vector<uint8_t> build_ack(uint8_t rf_channel, uint32_t seq, uint32_t src, uint32_t dst) {
  return build_answer(AirKind::kAck, rf_channel, seq, src, dst);
}

std::vector<uint8_t> build_answer(AirKind kind, uint8_t rf_channel, uint32_t seq, uint32_t src, uint32_t dst) {
  AirHeader h{};
  h.magic = kAirMagic;
  h.version = kAirVersion;
  h.kind = uint8_t(kind);
  h.rf_channel = rf_channel;
  h.seq = seq;
  h.src_id = src;
  h.dst_id = dst;
  std::vector<uint8_t> out(sizeof(h));
  std::memcpy(out.data(), &h, sizeof(h));
  return out;
}

std::optional<AirHeader> parse_header(std::span<const uint8_t> d, ParseError *why) {
  auto fail = [&](ParseError e) -> std::optional<AirHeader> {
    if (why != nullptr) *why = e;
    return std::nullopt;
  };
  if (d.size() < sizeof(AirHeader)) return fail(ParseError::kShort);
  AirHeader h;
  std::memcpy(&h, d.data(), sizeof(h));
  if (h.magic != kAirMagic) return fail(ParseError::kMagic);
  if (h.version != kAirVersion) return fail(ParseError::kVersion);
  if (h.body_length != d.size() - sizeof(AirHeader)) return fail(ParseError::kLength);
  switch (AirKind(h.kind)) {
    case AirKind::kAck:
    case AirKind::kNoAck:
      if (h.body_length != 0) return fail(ParseError::kLength);
      break;
    case AirKind::kData: {
      if (h.body_length < sizeof(AirData) + kCrcLen) return fail(ParseError::kLength);
      const uint8_t *phy = d.data() + sizeof(AirHeader);
      uint32_t air_len = phy_length(phy);
      // The minimum is tested first because air_len is unsigned and a value below 14 would wrap in
      // the subtraction. An air length of 18 needs a body_length of 30.
      if (air_len < kMinAirLength ||
          h.body_length != sizeof(AirData) + (air_len - kMacLen) + kCrcLen)
        return fail(ParseError::kLength);
      break;
    }
    default:
      return fail(ParseError::kKind);
  }
  if (why != nullptr) *why = ParseError::kNone;
  return h;
}

std::optional<AirHeader> answer_owed(std::span<const uint8_t> d) {
  if (d.size() < sizeof(AirHeader)) return std::nullopt;
  AirHeader h;
  std::memcpy(&h, d.data(), sizeof(h));
  // Body length and PHY bytes are not looked at, so a packet that parse_header rejects for its
  // length can still be owed an answer.
  if (h.magic != kAirMagic || h.version != kAirVersion || AirKind(h.kind) != AirKind::kData || h.dst_id == 0)
    return std::nullopt;
  return h;
}

DataPacket parse_data(std::span<const uint8_t> d) {
  DataPacket p;
  std::memcpy(&p.head, d.data(), sizeof(p.head));
  std::memcpy(&p.hdr, d.data() + sizeof(AirHeader), sizeof(p.hdr));
  size_t body_at = sizeof(AirHeader) + sizeof(AirData);
  // Needs at least 32 + 24 + 2 = 58 bytes, which parse_header ensures for kData; with fewer the
  // subtraction would wrap.
  size_t body_len = d.size() - body_at - kCrcLen;
  p.body.assign(d.begin() + long(body_at), d.begin() + long(body_at + body_len));
  p.crc = uint16_t((d[d.size() - 2] << 8) | d[d.size() - 1]);
  return p;
}

bool hec_bad(const DataPacket &p) {
  return crc8({reinterpret_cast<const uint8_t *>(&p.hdr), sizeof(p.hdr)}) != p.head.hec;
}

bool crc_bad(const DataPacket &p) { return crc16(p.body) != p.crc; }

}  // namespace camd::air
