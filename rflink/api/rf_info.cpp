// Version and build texts, and the CRC-32 the recorder link checks its data with.
#include <array>

#include "api/rf_api.h"

namespace {

// Entry i is the effect of shifting top byte i out, high bit first: for i = 1 the bit reaches the
// top after seven shifts, and the eighth gives 0x04C11DB7.
constexpr std::array<uint32_t, 256> make_crc32_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
    t[i] = c;
  }
  return t;
}
constexpr auto kCrc32Table = make_crc32_table();

}  // namespace

const char *rf_version() { return "1.3.8"; }
const char *rf_build_time() { return "2024-05-23 09:40:30+08:00"; }

uint32_t qv_calc_crc32(const void *data, int length) {
  uint32_t crc = 0xFFFFFFFFu;
  // No data yields the initial value, not an error code.
  if (data == nullptr || length <= 0) return crc;
  const auto *p = static_cast<const uint8_t *>(data);
  // One lookup replaces eight single-bit steps.
  for (int i = 0; i < length; ++i) crc = (crc << 8) ^ kCrc32Table[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}
