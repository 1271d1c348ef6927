#pragma once
// The packet head of the recorder link as the data path reads and writes it
// (until the wire layer lands).
#include <cstdint>
#include <cstring>

inline constexpr int OMVEX_MSG_DATA_LEN = 5120;
inline constexpr uint8_t PKG_TYPE_MEDIA = 1;
inline constexpr uint8_t PKG_TYPE_MSG = 2;
inline constexpr uint8_t PKG_TYPE_HEARTBEAT = 4;
inline constexpr uint8_t PKG_TYPE_UPGRADE_DATA = 5;

#pragma pack(push, 1)
struct Omvex_msg_head_t {
  char magic[4];
  uint8_t version;
  uint32_t sequence;
  uint32_t size;
  uint8_t type;
};
#pragma pack(pop)
static_assert(sizeof(Omvex_msg_head_t) == 14);

int QorProto_Vop_MakePkgHead(void *buf, uint32_t payload_size, uint8_t type);
