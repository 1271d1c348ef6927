#pragma once
// The chunking of the recorder link's packets on the RF link: every packet
// the camera sends is cut into chunks of at most RF_CHUNK_DATA_LEN bytes, each
// sent as one RF packet behind a 20-byte chunk head; and the short messages
// that the recorder sends, a CRC word in front of a piece of its packet stream.
//
// Both records are written and read byte by byte (little-endian); the structs
// document the layout.
#include <cstddef>
#include <cstdint>

struct rf_chunk_head_t {
  uint32_t frame_seq;    // the kind's packet counter; the first packet of a kind carries 1
  uint32_t chunk_count;  // chunks of the packet: ceil(packet length / RF_CHUNK_DATA_LEN)
  uint32_t offset;       // of this chunk inside the packet: RF_CHUNK_DATA_LEN * chunk index
  uint32_t length;       // bytes of this chunk
  uint32_t crc;          // qv_calc_crc32 of this chunk's bytes
};
static_assert(sizeof(rf_chunk_head_t) == 20);
static_assert(offsetof(rf_chunk_head_t, chunk_count) == 4);
static_assert(offsetof(rf_chunk_head_t, offset) == 8);
static_assert(offsetof(rf_chunk_head_t, length) == 12);
static_assert(offsetof(rf_chunk_head_t, crc) == 16);

inline constexpr int RF_CHUNK_HEAD_LEN = 20;
inline constexpr int RF_CHUNK_DATA_LEN = 730;
// One RF packet of the camera: chunk head and chunk bytes.
inline constexpr int RF_CHUNK_PACKET_MAX = RF_CHUNK_HEAD_LEN + RF_CHUNK_DATA_LEN;
static_assert(RF_CHUNK_PACKET_MAX == 750);
// The buffer an RF packet is assembled in.
inline constexpr int RF_CHUNK_BUF_LEN = 1024;
// Chunks sent before acknowledgements are asked for (the RF library's
// acknowledgement history is 64 bits).
inline constexpr int RF_CHUNK_BATCH_MAX = 64;
// Failed tries in a row that give a packet up (the twelfth).
inline constexpr int RF_CHUNK_MAX_TRIES = 12;
// The RF library's result for a chunk the far end did not acknowledge.
inline constexpr int RF_SEND_NOT_ACKED = -161;

// The three kinds of packet, each with its own RF channel, lock and counter.
inline constexpr int RF_SEND_KIND_MSG = 0;
inline constexpr int RF_SEND_KIND_AUDIO = 1;
inline constexpr int RF_SEND_KIND_VIDEO = 2;
inline constexpr int RF_SEND_KINDS = 3;

// Chunks a packet of len bytes is cut into (a packet of 0 bytes has none).
inline constexpr uint32_t rf_chunk_count(uint32_t len) { return (len + RF_CHUNK_DATA_LEN - 1) / RF_CHUNK_DATA_LEN; }

// Writes head at buf (20 bytes).
void rf_chunk_head_write(void *buf, const rf_chunk_head_t &head);
// Reads the 20 bytes at buf.
rf_chunk_head_t rf_chunk_head_read(const void *buf);

// A short message from the recorder as the RF library delivers it: the
// qv_calc_crc32 of everything after the CRC word, then a piece of the
// recorder's packet stream (cut anywhere).
struct rf_smsg_frame_t {
  uint32_t crc;
  uint8_t data[1020];
};
static_assert(sizeof(rf_smsg_frame_t) == 1024);
inline constexpr int RF_SMSG_MAX = 1024;
inline constexpr int RF_SMSG_CRC_LEN = 4;
