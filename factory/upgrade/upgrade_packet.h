#pragma once
// The packet head of the firmware upload connection (little-endian, as the
// camera's processor) and the assembly of an image from its packets.
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr int UPGRADE_HEAD_LEN = 144;
// Most data bytes one packet may carry after its head.
inline constexpr int UPGRADE_DATA_MAX = 36864;
// The staging file is written in chunks of this many bytes, at most this many
// chunks (the pauses between them keep the file system's write load low).
inline constexpr int UPGRADE_STAGING_CHUNK = 32768;
inline constexpr int UPGRADE_STAGING_CHUNKS = 300;
// Largest image accepted: what the staging file can hold. A larger one is
// refused when its first packet announces it, before any of it is kept.
inline constexpr int32_t UPGRADE_IMAGE_MAX = UPGRADE_STAGING_CHUNK * UPGRADE_STAGING_CHUNKS;
inline constexpr int32_t UPGRADE_SEQ_FIRST = 0;
inline constexpr int32_t UPGRADE_SEQ_LAST = 0xFFFF;

struct UpgradePacketHead {
  int32_t total_size;  // bytes of the whole image, the same in every packet
  int32_t packet_len;  // bytes of this packet, head included
  int32_t sequence;    // 0 first, 0xFFFF last, anything else in between
  int32_t unused;
  char file_name[128];  // "<version>.<name>"; words in the name select the target
};
static_assert(sizeof(UpgradePacketHead) == UPGRADE_HEAD_LEN);
static_assert(offsetof(UpgradePacketHead, sequence) == 8);
static_assert(offsetof(UpgradePacketHead, file_name) == 16);

// What taking one packet did.
enum class upgrade_take {
  dropped,    // nothing changed (bad length, repeat, no image, overflow, ...)
  taken,      // data appended
  complete,   // the last packet made the image whole
  lost,       // the last packet left the image short: it was freed
  no_memory,  // the image buffer could not be had (the connection ends)
};

// One image being assembled. Every size from a head is checked against the
// buffer held and the bytes that arrived: no packet writes past the image.
struct upgrade_assembly {
  std::unique_ptr<uint8_t[]> image;
  int32_t total = 0;     // size of image (0: none)
  int32_t received = 0;  // bytes assembled so far
  // Sequence of the last middle packet taken; a repeat of it is dropped. It
  // starts again with every first packet, so an image never loses a packet
  // because the previous one ended on the same number.
  int32_t last_middle = -1;
  bool has_last_middle = false;

  // Takes one packet whose data (data_len bytes, as many as arrived) follows
  // head. data_len must be head.packet_len - UPGRADE_HEAD_LEN.
  upgrade_take take(const UpgradePacketHead &head, const uint8_t *data, int data_len);
  // Forgets the image.
  void reset();
};
