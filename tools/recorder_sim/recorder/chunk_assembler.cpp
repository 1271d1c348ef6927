/*
 * Checks each chunk, copies it to its offset and returns the packet when the last gap closes. One
 * packet is gathered at a time, so a valid chunk of another packet makes begin() drop the
 * unfinished one and count it as lost.
 */
#include "chunk_assembler.h"

#include <algorithm>

#include "api/rf_api.h"
#include "chunk_head.h"

namespace camd::recsim {

void ChunkAssembler::begin(uint32_t seq, uint32_t count) {
  abandon();
  active_ = true;
  seq_ = seq;
  count_ = count;
  missing_ = count;
  highest_ = 0;
  size_ = 0;
  have_.assign(count, false);
  data_.assign(size_t(count) * RF_CHUNK_DATA_LEN, 0);
}

void ChunkAssembler::abandon() {
  if (active_ && missing_ > 0) ++counters_.packets_lost;
  active_ = false;
}

std::optional<std::vector<uint8_t>> ChunkAssembler::add(std::span<const uint8_t> rf_payload) {
  if (rf_payload.size() < size_t(RF_CHUNK_HEAD_LEN)) {
    ++counters_.malformed;
    return std::nullopt;
  }
  const rf_chunk_head_t h = rf_chunk_head_read(rf_payload.data());
  const auto bytes = rf_payload.subspan(RF_CHUNK_HEAD_LEN);
  const uint32_t index = h.offset / RF_CHUNK_DATA_LEN;
  const bool last = index + 1 == h.chunk_count;
  // A 1500-byte packet comes as offsets 0, 730 and 1460, and only the last chunk, of 40 bytes, may
  // be short. The limits on count and offset keep the copy below inside data_.
  if (h.chunk_count == 0 || h.chunk_count > kMaxChunks || h.offset % RF_CHUNK_DATA_LEN != 0 ||
      index >= h.chunk_count || h.length != bytes.size() || h.length == 0 ||
      h.length > uint32_t(RF_CHUNK_DATA_LEN) || (!last && h.length != uint32_t(RF_CHUNK_DATA_LEN))) {
    ++counters_.malformed;
    return std::nullopt;
  }
  if (qv_calc_crc32(bytes.data(), int(bytes.size())) != h.crc) {
    ++counters_.crc_errors;
    return std::nullopt;
  }
  // Has to come before begin(), or a late repeat would open the finished packet again.
  if (done_seq_ == h.frame_seq) {
    ++counters_.resends;  // an acknowledgement the camera did not get
    return std::nullopt;
  }
  if (!active_ || h.frame_seq != seq_ || h.chunk_count != count_) begin(h.frame_seq, h.chunk_count);
  // A chunk that fills a gap behind a later one counts as a resend but is still taken.
  if (have_[index] || index < highest_) ++counters_.resends;
  if (have_[index]) return std::nullopt;
  have_[index] = true;
  --missing_;
  highest_ = std::max(highest_, index);
  ++counters_.chunks;
  std::copy(bytes.begin(), bytes.end(), data_.begin() + h.offset);
  if (last) size_ = h.offset + h.length;
  if (missing_ > 0) return std::nullopt;
  active_ = false;
  done_seq_ = seq_;
  ++counters_.packets;
  data_.resize(size_);
  // Moves the buffer out; begin() fills data_ anew for the next packet.
  return std::move(data_);
}

}  // namespace camd::recsim
