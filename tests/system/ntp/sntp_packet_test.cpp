// The SNTP request and the checks that decide whether a reply answers it.
#include "sntp_packet.h"

#include <gtest/gtest.h>

namespace {

// Stores v in network byte order: the shifts run 24, 16, 8, 0, so 0xE1234567 lands as E1 23 45 67
// from index at upwards.
void put32(SntpPacket &p, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(SntpPacket, RequestIsVersion3ClientWithTheSendTime) {
  const SntpPacket r = sntp_request(0xE1234567u, 0x89ABCDEFu);
  SntpPacket want{};
  want[0] = 0x1B;
  put32(want, 24, 0xE1234567u);
  put32(want, 40, 0xE1234567u);
  put32(want, 44, 0x89ABCDEFu);
  EXPECT_EQ(r, want);
  EXPECT_EQ(ntp_seconds(0), 2208988800u);
  // The 1900-based count is kept modulo 2^32: 2085978496 + 2208988800 = 4294967296, which is
  // exactly 2^32 and leaves 0.
  EXPECT_EQ(ntp_seconds(2085978496), 0u);  // 2036-02-07: the NTP era wraps
}

TEST(SntpPacket, RepliesThatAreNotAnswersAreRefused) {
  const SntpPacket request = sntp_request(0xE0000000u, 0x12345678u);
  SntpPacket good{};
  good[0] = 0x1C;  // version 3, server
  good[1] = 2;
  // The client's transmit time comes back as the originate time; without these eight bytes the
  // reply would fail the echo check before any other case could be tried.
  std::copy(request.begin() + 40, request.begin() + 48, good.begin() + 24);
  put32(good, 32, 0xE0000005u);
  put32(good, 40, 0xE0000005u);
  ASSERT_EQ(sntp_reply_refusal(good, request), nullptr);
  const SntpTimes t = sntp_times(good);
  EXPECT_EQ(t.receive, 0xE0000005u);
  EXPECT_EQ(t.transmit, 0xE0000005u);

  struct Case {
    const char *what;
    void (*spoil)(SntpPacket &);
    const char *why;
  } cases[] = {
      {"other nonce", [](SntpPacket &p) { p[31] ^= 1; }, "originate time not echoed"},
      {"other second", [](SntpPacket &p) { p[27] ^= 1; }, "originate time not echoed"},
      {"client mode", [](SntpPacket &p) { p[0] = 0x1B; }, "not a server reply"},
      {"broadcast mode", [](SntpPacket &p) { p[0] = 0x1D; }, "not a server reply"},
      {"no transmit time", [](SntpPacket &p) { std::fill(p.begin() + 40, p.end(), 0); }, "no transmit time"},
      {"kiss of death", [](SntpPacket &p) { p[1] = 0; }, "stratum out of range"},
      {"unsynchronised", [](SntpPacket &p) { p[1] = 16; }, "stratum out of range"},
  };
  // Every case spoils a fresh copy of the reply accepted above, so the one changed field alone
  // accounts for the refusal and its text.
  for (const Case &c : cases) {
    SntpPacket bad = good;
    c.spoil(bad);
    const char *why = sntp_reply_refusal(bad, request);
    ASSERT_NE(why, nullptr) << c.what;
    EXPECT_STREQ(why, c.why) << c.what;
  }
  // Version 4 servers, stratum 15 and a transmit time with only a fraction pass.
  SntpPacket v4 = good;
  // 0x24 is 00 100 100 in bits: no leap warning, version 4, mode 4 (server). Only the mode matters
  // to the check, not the version.
  v4[0] = 0x24;
  v4[1] = 15;
  // With the seconds zero and the fraction 1, the reply still counts as carrying a transmit time;
  // it takes all eight bytes at zero to be refused.
  put32(v4, 40, 0);
  put32(v4, 44, 1);
  EXPECT_EQ(sntp_reply_refusal(v4, request), nullptr);
}

}  // namespace
