#pragma once
// The packet head of the byte stream between camera and recorder, the packet
// types and the size limits of a packet.
//
// Every packet is a 14-byte head followed by size payload bytes. The head is
// written and read byte by byte (little-endian), never through the struct, so
// it may sit at any address of a buffer; the struct documents the layout.
#include <cstddef>
#include <cstdint>

struct __attribute__((packed)) Omvex_msg_head_t {
  char magic[4];      // "QORC", no terminator
  uint8_t version;    // 1
  uint32_t sequence;  // the sender's packet counter; upgrade blocks: block number from 1
  uint32_t size;      // payload bytes after the head
  uint8_t type;       // PKG_TYPE_*
};
static_assert(sizeof(Omvex_msg_head_t) == 14);
static_assert(offsetof(Omvex_msg_head_t, version) == 4);
static_assert(offsetof(Omvex_msg_head_t, sequence) == 5);
static_assert(offsetof(Omvex_msg_head_t, size) == 9);
static_assert(offsetof(Omvex_msg_head_t, type) == 13);

inline constexpr char OMVEX_MSG_MAGIC[4] = {'Q', 'O', 'R', 'C'};
inline constexpr uint8_t OMVEX_MSG_VERSION = 1;
inline constexpr int OMVEX_MSG_HEAD_LEN = 14;

// Packet types (the head's type byte). 3 is not used.
inline constexpr uint8_t PKG_TYPE_MEDIA = 1;         // shm_frame_info (56 bytes) + encoded frame
inline constexpr uint8_t PKG_TYPE_MSG = 2;           // msg_code_head_t + protobuf body
inline constexpr uint8_t PKG_TYPE_HEARTBEAT = 4;     // free text, recorder to camera
inline constexpr uint8_t PKG_TYPE_UPGRADE_DATA = 5;  // one block of an upgrade file

// The largest payload the camera accepts after a head.
inline constexpr int OMVEX_MSG_DATA_LEN = 5120;
// One whole packet as the link's queues hold it: head and the largest payload.
inline constexpr int NVR_MSG_ELEMENT_LEN = OMVEX_MSG_HEAD_LEN + OMVEX_MSG_DATA_LEN;
static_assert(NVR_MSG_ELEMENT_LEN == 5134);

// Writes a head at buf (14 bytes): magic, version 1, the process-wide packet
// counter as sequence (then counted on), payload_size and type. The counter
// starts at 0 with the process and is shared by every packet the camera
// builds, whatever its type. 0.
int QorProto_Vop_MakePkgHead(void *buf, uint32_t payload_size, uint8_t type);

// Writes a head with the given fields at buf (14 bytes), magic and version
// included; the packet counter is left alone.
void omvex_head_write(void *buf, const Omvex_msg_head_t &head);
// Reads the 14 bytes at buf into a head (magic copied as it stands).
Omvex_msg_head_t omvex_head_read(const void *buf);
// Whether the four bytes at p are the magic "QORC".
bool omvex_is_magic(const void *p);
