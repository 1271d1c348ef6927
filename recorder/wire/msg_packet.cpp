/*
 * Builds a message packet in place in the caller's element.
 */
#include "msg_packet.h"

#include <cstring>

#include "utils_log.h"

int QorProto_Build_Msg_Pkg(void *element, int32_t code, const ProtobufCMessage *msg) {
  auto *p = static_cast<uint8_t *>(element);
  std::memset(p, 0, NVR_MSG_ELEMENT_LEN);
  msg_code_head_write(p + NVR_MSG_CODE_OFFSET, code);
  size_t packed = protobuf_c_message_get_packed_size(msg);
  // The pack call takes no buffer length, so this check must come first.
  if (packed > static_cast<size_t>(NVR_MSG_BODY_MAX)) {
    LOG_E("protobuf packet size > max size");
    return -1;
  }
  protobuf_c_message_pack(msg, p + NVR_MSG_BODY_OFFSET);
  // Comes last, since a refused message must not use up a number.
  QorProto_Vop_MakePkgHead(p, static_cast<uint32_t>(packed) + MSG_CODE_HEAD_LEN, PKG_TYPE_MSG);
  return 0;
}
