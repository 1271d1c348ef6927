/*
 * Splits an encoded pack where the circular buffer wraps: in a 1000-byte buffer, offset 900 and
 * length 300 give 100 bytes at the end and 200 from the start.
 */
#include "ingenic_stream_packs.h"

int ingenic_pack_pieces(const IMPEncoderStream &stream, uint32_t i, ingenic_pack_piece out[2]) {
  if (i >= stream.packCount || stream.pack == nullptr) return 0;
  const IMPEncoderPack &p = stream.pack[i];
  const auto *base = reinterpret_cast<const uint8_t *>(stream.virAddr);
  const uint64_t size = stream.streamSize;
  if (p.offset >= size || p.length > size) return 0;
  // The sum is 64 bits wide, so it cannot wrap.
  if (p.offset + uint64_t{p.length} <= size) {
    out[0] = {base + p.offset, p.length};
    return 1;
  }
  const auto first = static_cast<uint32_t>(size - p.offset);
  out[0] = {base + p.offset, first};
  out[1] = {base, p.length - first};
  return 2;
}
