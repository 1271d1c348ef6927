/*
 * Turns a message code into its 8-byte head and back; 0x2005 is stored as 05 20 00 00, then the
 * fixed bytes.
 */
#include "msg_code.h"

#include <cstring>

#include "le_bytes.h"

void msg_code_head_write(void *buf, int32_t code) {
  auto *p = static_cast<uint8_t *>(buf);
  put_le32(p, static_cast<uint32_t>(code));
  std::memcpy(p + 4, MSG_CODE_HEAD_FIXED, 4);
}

int32_t msg_code_head_code(const void *buf) {
  return static_cast<int32_t>(get_le32(static_cast<const uint8_t *>(buf)));
}
