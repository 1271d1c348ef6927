/*
 * Packs and unpacks SNTP packets by byte offset, keeping no state between calls. The sender must
 * keep its request, because the refusal check compares the reply with it before the times are
 * used.
 */
#include "sntp_packet.h"

#include <cstring>

namespace {

constexpr uint8_t kClientV3 = 0x1B;  // LI 0, VN 3, mode 3
constexpr uint8_t kModeServer = 4;
constexpr int kOriginate = 24;
constexpr int kReceive = 32;
constexpr int kTransmit = 40;
constexpr int kMaxStratum = 15;

void put32(SntpPacket &p, int at, uint32_t v) {
  p[at] = static_cast<uint8_t>(v >> 24);
  p[at + 1] = static_cast<uint8_t>(v >> 16);
  p[at + 2] = static_cast<uint8_t>(v >> 8);
  p[at + 3] = static_cast<uint8_t>(v);
}

uint32_t get32(const SntpPacket &p, int at) {
  // Each byte is widened first: as a promoted int, 0x80 or more shifted by 24 would reach the sign
  // bit.
  return static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
         static_cast<uint32_t>(p[at + 2]) << 8 | static_cast<uint32_t>(p[at + 3]);
}

}  // namespace

SntpPacket sntp_request(uint32_t t1, uint32_t nonce) {
  SntpPacket p{};
  p[0] = kClientV3;
  put32(p, kOriginate, t1);
  put32(p, kTransmit, t1);
  put32(p, kTransmit + 4, nonce);
  return p;
}

SntpTimes sntp_times(const SntpPacket &reply) { return {get32(reply, kReceive), get32(reply, kTransmit)}; }

const char *sntp_reply_refusal(const SntpPacket &reply, const SntpPacket &request) {
  // Eight bytes cover seconds and nonce; seconds alone would match another request from the same
  // second.
  if (std::memcmp(&reply[kOriginate], &request[kTransmit], 8) != 0) return "originate time not echoed";
  if ((reply[0] & 0x07) != kModeServer) return "not a server reply";
  // Both halves must be zero, since seconds alone are legitimately 0 at the 2036 wrap.
  if (get32(reply, kTransmit) == 0 && get32(reply, kTransmit + 4) == 0) return "no transmit time";
  const int stratum = reply[1];
  if (stratum < 1 || stratum > kMaxStratum) return "stratum out of range";
  return nullptr;
}
