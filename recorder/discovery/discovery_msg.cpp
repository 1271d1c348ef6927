/*
 * Builds and parses the two fixed-size discovery datagrams, keeping no state between calls. The
 * readers check length, magic and command before anything else is used. Texts pass through the
 * same bounded copy in both directions, so neither side relies on the other's terminator.
 */
#include "discovery_msg.h"

#include <cstring>

#include "le_bytes.h"

namespace {

constexpr char kMagic[4] = {'Q', 'O', 'R', 'C'};

// Copies at most size - 1 characters of a text field of src_size bytes, which
// need not be terminated; the rest of dst stays zero.
void copy_text(char *dst, size_t size, const char *src, size_t src_size) {
  size_t n = strnlen(src, src_size);
  // dst must come in zeroed, since no terminator is written here: a 20-character text for a
  // 16-byte field is cut to 15 and the last byte stays zero.
  std::memcpy(dst, src, n < size - 1 ? n : size - 1);
}

}  // namespace

bool discovery_is_request(const uint8_t *data, size_t len) {
  // Longer datagrams pass too; only the first 8 bytes count.
  if (data == nullptr || len < sizeof(discovery_request_t)) return false;
  return std::memcmp(data, kMagic, sizeof(kMagic)) == 0 && get_le32(data + 4) == DISCOVERY_CMD_REQUEST;
}

std::array<uint8_t, sizeof(discovery_reply_t)> discovery_reply(const network_base_info &info) {
  discovery_reply_t r{};
  std::memcpy(r.magic, kMagic, sizeof(kMagic));
  put_le32(r.command, DISCOVERY_CMD_REPLY);
  copy_text(r.ip, sizeof(r.ip), info.wlan_ip, sizeof(info.wlan_ip));
  copy_text(r.mac, sizeof(r.mac), info.wlan_mac, sizeof(info.wlan_mac));
  std::array<uint8_t, sizeof(r)> out{};
  std::memcpy(out.data(), &r, sizeof(r));
  return out;
}

std::array<uint8_t, sizeof(discovery_request_t)> discovery_request() {
  std::array<uint8_t, sizeof(discovery_request_t)> out{};
  std::memcpy(out.data(), kMagic, sizeof(kMagic));
  put_le32(out.data() + 4, DISCOVERY_CMD_REQUEST);
  return out;
}

bool discovery_reply_read(const uint8_t *data, size_t len, discovery_reply_texts *out) {
  // Unlike a request, a reply must match its size exactly, so both text fields are sure to lie
  // inside data.
  if (data == nullptr || len != sizeof(discovery_reply_t)) return false;
  if (std::memcmp(data, kMagic, sizeof(kMagic)) != 0 || get_le32(data + 4) != DISCOVERY_CMD_REPLY) return false;
  *out = {};
  copy_text(out->ip, sizeof(out->ip), reinterpret_cast<const char *>(data) + offsetof(discovery_reply_t, ip), 16);
  copy_text(out->mac, sizeof(out->mac), reinterpret_cast<const char *>(data) + offsetof(discovery_reply_t, mac), 16);
  return true;
}
