/*
 * Checks the datagrams that carry radio packets, and the text settings of the air link. A packet
 * is built with build_data or build_ack, in some tests spoiled in one place, and handed to the
 * parser. parse_header judges magic, version, kind and lengths, while hec_bad and crc_bad report
 * damage in what parse_data has split up. The settings test feeds good and bad lines together to
 * parse_air_config.
 */
#include "air_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "air_settings.h"

namespace camd::air {
namespace {

// Builds a data packet with a body of body_len bytes. The length in the PHY header counts the MAC
// header too: 300 body bytes give 314 = 0x13A, so phy[1] becomes 0x91 and phy[2] 0x3A.
std::vector<uint8_t> sample(uint32_t body_len) {
  AirHeader h{};
  h.rf_channel = 3;
  h.seq = 77;
  h.src_id = 0x11223344;
  h.dst_id = 0x55667788;
  AirData hdr{};
  uint32_t air_len = body_len + kMacLen;
  hdr.phy[0] = 0x88;
  hdr.phy[1] = uint8_t(0x90 | (air_len >> 8));
  hdr.phy[2] = uint8_t(air_len);
  hdr.mac[0] = 9 << 1;
  std::vector<uint8_t> body(body_len);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 7);
  return build_data(h, hdr, body);
}

TEST(AirPacket, CrcVectors) {
  // The customary check string for CRCs. The result for no input, 0xFFFF, is the start value of
  // crc16.
  const char *s = "123456789";
  std::span<const uint8_t> d(reinterpret_cast<const uint8_t *>(s), 9);
  EXPECT_EQ(crc16(d), 0x29B1);
  EXPECT_EQ(crc16({}), 0xFFFF);
  EXPECT_EQ(crc8(d), 0xF4);
}

TEST(AirPacket, DataRoundTrip) {
  auto d = sample(300);
  ParseError why;
  auto h = parse_header(d, &why);
  ASSERT_TRUE(h) << int(why);
  EXPECT_EQ(h->kind, uint8_t(AirKind::kData));
  EXPECT_EQ(h->seq, 77u);
  DataPacket p = parse_data(d);
  EXPECT_EQ(p.body.size(), 300u);
  EXPECT_EQ(p.body[5], 35);
  EXPECT_EQ(mac_type(p.hdr.mac), 9);
  EXPECT_EQ(phy_length(p.hdr.phy), 314u);
  EXPECT_FALSE(hec_bad(p));
  EXPECT_FALSE(crc_bad(p));
  // The CRC rides big-endian behind the body.
  uint16_t crc = crc16(p.body);
  EXPECT_EQ(d[d.size() - 2], crc >> 8);
  EXPECT_EQ(d[d.size() - 1], crc & 0xFF);
}

TEST(AirPacket, DamageIsDetected) {
  auto d = sample(40);
  // Flips a bit in the fourth body byte, which the body CRC covers and the header check does not.
  d[sizeof(AirHeader) + sizeof(AirData) + 3] ^= 0x10;
  EXPECT_TRUE(crc_bad(parse_data(d)));
  EXPECT_FALSE(hec_bad(parse_data(d)));
  d = sample(40);
  d[sizeof(AirHeader) + kPhyLen + 2] ^= 0x01;  // a MAC header byte
  EXPECT_TRUE(hec_bad(parse_data(d)));
}

TEST(AirPacket, MalformedDatagramsAreRefused) {
  struct Case {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> spoil;
    ParseError want;
  };
  const Case cases[] = {
      {"truncated header", [](auto &d) { d.resize(10); }, ParseError::kShort},
      {"bad magic", [](auto &d) { d[0] ^= 1; }, ParseError::kMagic},
      {"bad version", [](auto &d) { d[4] = 9; }, ParseError::kVersion},
      {"truncated body", [](auto &d) { d.pop_back(); }, ParseError::kLength},
      {"extra bytes", [](auto &d) { d.push_back(0); }, ParseError::kLength},
      {"unknown kind", [](auto &d) { d[5] = 7; }, ParseError::kKind},
      {"air length disagrees",
       [](auto &d) { d[sizeof(AirHeader) + 2] ^= 0x04; }, ParseError::kLength},
      {"air length below MAC header",
       [](auto &d) {
         // Clears the high length bits and leaves 3 in the low byte, less than the 14 bytes of the
         // MAC header.
         d[sizeof(AirHeader) + 1] &= 0xF0;
         d[sizeof(AirHeader) + 2] = 3;
       },
       ParseError::kLength},
  };
  for (const Case &c : cases) {
    auto d = sample(20);
    c.spoil(d);
    ParseError why = ParseError::kNone;
    EXPECT_FALSE(parse_header(d, &why)) << c.name;
    EXPECT_EQ(why, c.want) << c.name;
  }
  auto ack = build_ack(0, 5, 1, 2);
  // With this byte the datagram is as long as the altered body length says, so a plain length
  // mismatch does not explain the refusal.
  ack.push_back(0);
  ack[20] = 1;  // body_length 1
  EXPECT_FALSE(parse_header(ack));
}

TEST(AirPacket, AckRoundTrip) {
  auto a = build_ack(120, 9, 0xA, 0xB);
  auto h = parse_header(a);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->kind, uint8_t(AirKind::kAck));
  EXPECT_EQ(h->rf_channel, 120);
  EXPECT_EQ(h->seq, 9u);
  EXPECT_EQ(h->src_id, 0xAu);
  EXPECT_EQ(h->dst_id, 0xBu);
}

TEST(AirSettingsParse, KeysAndBadValues) {
  int errors = 0;
  AirConfig c = parse_air_config(
      "# air\nrate_bps = 1000000\ndelay_us=250\nloss=0.25\nbit_error=2\nport=4000\n"
      "peer_port=4001\nslot_us=2500\nseed=x\nbogus\n",
      &errors);
  EXPECT_EQ(c.air.rate_bps, 1000000u);
  EXPECT_EQ(c.air.delay_us, 250u);
  EXPECT_DOUBLE_EQ(c.air.loss, 0.25);
  EXPECT_DOUBLE_EQ(c.air.bit_error, 0.0);  // out of range: default kept
  EXPECT_EQ(c.port, 4000);
  EXPECT_EQ(c.peer_port, 4001);
  EXPECT_EQ(c.slot_us, 2500u);
  EXPECT_EQ(c.air.seed, 1u);
  // The three are bit_error=2, seed=x and bogus; the comment line does not count.
  EXPECT_EQ(errors, 3);
}

}  // namespace
}  // namespace camd::air
