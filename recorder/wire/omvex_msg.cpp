/*
 * Encodes and decodes the 14-byte packet head at fixed offsets and numbers built packets from one
 * atomic counter.
 */
#include "omvex_msg.h"

#include <atomic>
#include <cstring>

#include "le_bytes.h"

namespace {
// Shared by every packet the camera builds.
std::atomic<uint32_t> s_pkg_seq{0};
}  // namespace

int QorProto_Vop_MakePkgHead(void *buf, uint32_t payload_size, uint8_t type) {
  Omvex_msg_head_t head{};
  // fetch_add returns the old value, so concurrent builders get different numbers until the 32-bit
  // counter wraps.
  head.sequence = s_pkg_seq.fetch_add(1, std::memory_order_relaxed);
  head.size = payload_size;
  head.type = type;
  omvex_head_write(buf, head);
  return 0;
}

// Magic and version come from the constants, not from head, so callers may leave those two fields
// zero.
void omvex_head_write(void *buf, const Omvex_msg_head_t &head) {
  auto *p = static_cast<uint8_t *>(buf);
  std::memcpy(p, OMVEX_MSG_MAGIC, 4);
  p[4] = OMVEX_MSG_VERSION;
  put_le32(p + 5, head.sequence);
  put_le32(p + 9, head.size);
  p[13] = head.type;
}

Omvex_msg_head_t omvex_head_read(const void *buf) {
  const auto *p = static_cast<const uint8_t *>(buf);
  Omvex_msg_head_t head{};
  std::memcpy(head.magic, p, 4);
  head.version = p[4];
  head.sequence = get_le32(p + 5);
  head.size = get_le32(p + 9);
  head.type = p[13];
  return head;
}

bool omvex_is_magic(const void *p) { return std::memcmp(p, OMVEX_MSG_MAGIC, 4) == 0; }
