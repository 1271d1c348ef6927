#pragma once
// SNTP packets of the time client (48 bytes, RFC 4330). The client asks with a
// version 3 request; a reply counts only when it echoes the request, comes
// from a server and carries a time.
#include <array>
#include <cstdint>

inline constexpr int kSntpPacketSize = 48;
using SntpPacket = std::array<uint8_t, kSntpPacketSize>;

// Seconds from 1900-01-01 (NTP) to 1970-01-01 (Unix).
inline constexpr int64_t kNtpUnixOffset = 2208988800LL;

// Unix seconds as NTP seconds, modulo 2^32.
inline uint32_t ntp_seconds(int64_t unix_seconds) {
  return static_cast<uint32_t>(static_cast<uint64_t>(unix_seconds + kNtpUnixOffset));
}

// b - a for two NTP times within 68 years of each other, whichever sides of
// a wrap of the seconds they lie on.
inline int64_t ntp_difference(uint32_t b, uint32_t a) { return static_cast<int32_t>(b - a); }

// The request: leap indicator 0, version 3, mode 3 (client); the local send
// time t1 (NTP seconds) in the originate seconds and, with nonce as its
// fraction, in the transmit timestamp, which a server echoes.
SntpPacket sntp_request(uint32_t t1, uint32_t nonce);

// The two server times of a reply, in NTP seconds.
struct SntpTimes {
  uint32_t receive;   // T2
  uint32_t transmit;  // T3
};
SntpTimes sntp_times(const SntpPacket &reply);

// Why reply is not an answer to request: nullptr when it is (originate
// timestamp echoed, mode server, a transmit time, stratum 1 to 15).
const char *sntp_reply_refusal(const SntpPacket &reply, const SntpPacket &request);
