/*
 * Writes the 14-byte packet head, numbering packets of all types from one counter.
 */
#include "wire_pending.h"

namespace {
uint32_t g_seq = 0;
}

int QorProto_Vop_MakePkgHead(void *buf, uint32_t payload_size, uint8_t type) {
  Omvex_msg_head_t h{{'Q', 'O', 'R', 'C'}, 1, g_seq++, payload_size, type};
  std::memcpy(buf, &h, sizeof(h));
  return 0;
}
