/*
 * Converts the 20-byte chunk head field by field as little-endian words, so the host's byte order
 * and struct layout do not matter.
 */
#include "chunk_head.h"

#include "le_bytes.h"

void rf_chunk_head_write(void *buf, const rf_chunk_head_t &head) {
  auto *p = static_cast<uint8_t *>(buf);
  put_le32(p, head.frame_seq);
  put_le32(p + 4, head.chunk_count);
  put_le32(p + 8, head.offset);
  put_le32(p + 12, head.length);
  put_le32(p + 16, head.crc);
}

rf_chunk_head_t rf_chunk_head_read(const void *buf) {
  const auto *p = static_cast<const uint8_t *>(buf);
  return {get_le32(p), get_le32(p + 4), get_le32(p + 8), get_le32(p + 12), get_le32(p + 16)};
}
