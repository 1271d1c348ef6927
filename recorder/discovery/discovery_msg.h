#pragma once
// The two datagrams of recorder discovery. Both begin with the magic of the
// recorder link's packets; integers are little-endian.
#include <array>
#include <cstddef>
#include <cstdint>

#include "network_cmd.h"

// The camera's discovery port.
inline constexpr uint16_t NVR_DISCOVERY_PORT = 10001;
inline constexpr uint32_t DISCOVERY_CMD_REQUEST = 0x1000;
inline constexpr uint32_t DISCOVERY_CMD_REPLY = 0x1001;
// At most this much of a datagram is read.
inline constexpr size_t DISCOVERY_RECV_MAX = 1024;

struct discovery_request_t {
  char magic[4];  // "QORC", no terminator
  uint8_t command[4];
};
static_assert(sizeof(discovery_request_t) == 8);

struct discovery_reply_t {
  char magic[4];
  uint8_t command[4];
  char ip[16];   // the Wi-Fi address, terminated and zero-padded
  char mac[16];  // the Wi-Fi MAC text, terminated and zero-padded
};
static_assert(sizeof(discovery_reply_t) == 40);
static_assert(offsetof(discovery_reply_t, ip) == 8);
static_assert(offsetof(discovery_reply_t, mac) == 24);

// True when the len bytes at data are a request: at least 8 bytes, the magic,
// then the command 0x1000. Nothing past len is read.
bool discovery_is_request(const uint8_t *data, size_t len);
// The 8 bytes of a request.
std::array<uint8_t, sizeof(discovery_request_t)> discovery_request();
// The 40 bytes of the reply with the Wi-Fi texts of info (each cut to 15
// characters).
std::array<uint8_t, sizeof(discovery_reply_t)> discovery_reply(const network_base_info &info);
// Reads a reply of len bytes: false unless it is 40 bytes with the magic and
// the command 0x1001. The texts come out terminated.
struct discovery_reply_texts {
  char ip[16];
  char mac[16];
};
bool discovery_reply_read(const uint8_t *data, size_t len, discovery_reply_texts *out);
