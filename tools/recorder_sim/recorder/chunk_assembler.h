#pragma once
// Puts the camera's packets back together from the chunks of one RF channel.
//
// The camera cuts each packet into chunks of at most 730 bytes behind a
// 20-byte chunk head (packet number, chunk count, offset, length, CRC-32) and
// repeats the chunks that were not acknowledged; packets of one channel never
// interleave. A chunk is taken only when every field of its head is in bounds
// and its CRC matches; a packet is handed on once all its chunks are in. A
// packet that is still missing chunks when the next packet begins is lost.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace camd::recsim {

struct ChunkCounters {
  uint64_t chunks = 0;          // taken
  uint64_t resends = 0;         // taken again, or behind a later chunk of the same packet
  uint64_t crc_errors = 0;      // the CRC did not match: dropped
  uint64_t malformed = 0;       // a head out of bounds: dropped
  uint64_t packets = 0;         // complete packets handed on
  uint64_t packets_lost = 0;    // packets left incomplete
};

class ChunkAssembler {
 public:
  // The largest packet taken: chunks * 730 bytes.
  static constexpr uint32_t kMaxChunks = 1024;

  // One RF payload of the channel: the complete packet when this chunk was
  // its last missing one.
  std::optional<std::vector<uint8_t>> add(std::span<const uint8_t> rf_payload);
  const ChunkCounters &counters() const { return counters_; }

 private:
  void begin(uint32_t seq, uint32_t count);
  void abandon();

  ChunkCounters counters_;
  bool active_ = false;     // a packet is being gathered
  uint32_t seq_ = 0;
  uint32_t count_ = 0;
  uint32_t missing_ = 0;
  uint32_t highest_ = 0;    // highest chunk index taken so far
  uint32_t size_ = 0;       // the packet's length, known once its last chunk is in
  std::vector<bool> have_;
  std::vector<uint8_t> data_;
  std::optional<uint32_t> done_seq_;  // the packet handed on last
};

}  // namespace camd::recsim
