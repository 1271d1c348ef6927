/*
 * Turns a media message into a MediaFrame by decoding the fixed head of its Data item and keeping
 * the rest as payload.
 */
#include "media_frame.h"

namespace camd::factory {

namespace {

constexpr size_t kFrameHeadBytes = 28;

// The cast to unsigned char keeps bytes of 0x80 and above from sign-extending into the higher
// bits; 00 00 01 02 gives 258.
uint32_t word(const std::string &s, size_t i) {
  auto b = [&](size_t k) { return uint32_t(static_cast<unsigned char>(s[i * 4 + k])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

}  // namespace

std::optional<MediaFrame> media_frame(const FactoryMessage &m) {
  const std::string *data = m.find("Data");
  // word() indexes without a bounds check, so the size must be tested first; exactly 28 bytes pass
  // and give an empty frame.
  if (m.command != kCmdMedia || data == nullptr || data->size() < kFrameHeadBytes) return std::nullopt;
  MediaFrame f;
  f.audio = m.get("Type") == "Audio";
  f.kind = word(*data, 0);
  f.media = word(*data, 1);
  f.length = word(*data, 2);
  f.rate = word(*data, 3);
  f.pts_ms = word(*data, 4);
  f.codec = word(*data, 5);
  f.extra = word(*data, 6);
  f.bytes = data->substr(kFrameHeadBytes);
  return f;
}

}  // namespace camd::factory
