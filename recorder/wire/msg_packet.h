#pragma once
// Building one message packet, as every report and reply of the camera is
// built: packet head, code head and the packed message in one queue element.
#include <protobuf-c/protobuf-c.h>

#include "msg_code.h"
#include "omvex_msg.h"

// The largest protobuf body the camera builds: head, code head and body fill
// one queue element at most.
inline constexpr int NVR_MSG_BODY_MAX = NVR_MSG_ELEMENT_LEN - OMVEX_MSG_HEAD_LEN - MSG_CODE_HEAD_LEN;
static_assert(NVR_MSG_BODY_MAX == 5112);
// Where the code head and the body start in a message packet.
inline constexpr int NVR_MSG_CODE_OFFSET = OMVEX_MSG_HEAD_LEN;
inline constexpr int NVR_MSG_BODY_OFFSET = OMVEX_MSG_HEAD_LEN + MSG_CODE_HEAD_LEN;

// Zeroes the NVR_MSG_ELEMENT_LEN bytes of element, writes the code head, packs
// msg behind it and writes the packet head (size = packed size + 8, type
// PKG_TYPE_MSG, the next packet number). A message whose packed size exceeds
// NVR_MSG_BODY_MAX is refused with "protobuf packet size > max size" (level
// ERROR) and takes no packet number. 0, or -1 when refused.
int QorProto_Build_Msg_Pkg(void *element, int32_t code, const ProtobufCMessage *msg);
