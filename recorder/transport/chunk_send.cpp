#include "chunk_send.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "api/rf_api.h"
#include "chunk_io.h"
#include "link_ids.h"

namespace {

// The largest packet the link sends: the video packet buffer. The chunk table
// lives on the sender's stack, one entry per chunk.
constexpr int k_packet_len_max = 153600;
constexpr int k_chunks_max = static_cast<int>(rf_chunk_count(k_packet_len_max));
static_assert(k_chunks_max == 211);

struct SendKind {
  std::mutex lock;         // held for a whole packet: packets of one kind never interleave
  uint32_t frame_seq = 0;  // packets of this kind so far (touched only under lock)
  const char *failure;     // printed when the channel fails hard (audio, video)
};

std::array<SendKind, RF_SEND_KINDS> s_kinds = {{
    {{}, 0, nullptr},
    {{}, 0, "Failed to send audio packet, error %d\n"},
    {{}, 0, "Failed to send video packet, error %d\n"},
}};

std::atomic<uint64_t> s_per_sent{0};
std::atomic<uint64_t> s_per_not_acked{0};

struct Chunk {
  bool acked;
  uint32_t offset;
  uint32_t length;
};

enum class TryResult { ok, failed_try, hard_failure };

// What one RF send result means for the kind: messages succeed only with a
// positive count and fail a try otherwise; audio and video succeed with any
// count, fail a try when the chunk was not acknowledged and fail hard on any
// other error.
TryResult judge(int kind, int r) {
  if (kind == RF_SEND_KIND_MSG) return r > 0 ? TryResult::ok : TryResult::failed_try;
  if (r >= 0) return TryResult::ok;
  return r == RF_SEND_NOT_ACKED ? TryResult::failed_try : TryResult::hard_failure;
}

void send_packet(int kind, const void *packet, int len) {
  if (len <= 0 || len > k_packet_len_max) {
    if (len > 0) std::printf("packet of %d bytes too long to send\n", len);
    return;
  }
  SendKind &k = s_kinds[kind];
  std::lock_guard hold(k.lock);
  const auto *bytes = static_cast<const uint8_t *>(packet);
  const int n = static_cast<int>(rf_chunk_count(static_cast<uint32_t>(len)));
  const uint32_t frame_seq = ++k.frame_seq;

  Chunk chunks[k_chunks_max];
  for (int i = 0; i < n; ++i) {
    const uint32_t offset = static_cast<uint32_t>(i) * RF_CHUNK_DATA_LEN;
    const uint32_t rest = static_cast<uint32_t>(len) - offset;
    chunks[i] = {false, offset, std::min<uint32_t>(rest, RF_CHUNK_DATA_LEN)};
  }
  int batch[RF_CHUNK_BATCH_MAX];
  uint8_t buf[RF_CHUNK_BUF_LEN];
  const rf_chunk_send_fn send = rf_chunk_io_get().send[kind];

  int remaining = n;  // chunks not yet acknowledged
  int acked = 0;
  int in_batch = 0;  // chunks sent in the current batch
  int failed = 0;    // failed tries in a row
  for (int j = 0;; ++j) {
    if (j == n) j = 0;
    if (chunks[j].acked) continue;
    const bool need_ack = in_batch + 1 == remaining || (in_batch + 1) % RF_CHUNK_BATCH_MAX == 0;
    batch[in_batch] = j;

    const Chunk &c = chunks[j];
    rf_chunk_head_t head{frame_seq, static_cast<uint32_t>(n), c.offset, c.length,
                         qv_calc_crc32(bytes + c.offset, static_cast<int>(c.length))};
    rf_chunk_head_write(buf, head);
    std::memcpy(buf + RF_CHUNK_HEAD_LEN, bytes + c.offset, c.length);
    uint32_t bitmap[2] = {0, 0};
    int r = send(buf, static_cast<int>(c.length) + RF_CHUNK_HEAD_LEN, need_ack ? 1 : 0, g_rf_master_id.load(), bitmap);

    switch (judge(kind, r)) {
      case TryResult::ok: failed = 0; break;
      case TryResult::failed_try:
        if (failed == RF_CHUNK_MAX_TRIES - 1) {
          std::printf("send error\n");
          return;
        }
        ++failed;
        break;
      case TryResult::hard_failure: std::printf(k.failure, r); return;
    }
    ++in_batch;

    if (need_ack) {
      const uint64_t history = static_cast<uint64_t>(bitmap[1]) << 32 | bitmap[0];
      if (kind == RF_SEND_KIND_VIDEO) QorMdev_Rf_Data_Per_Stat(in_batch, history);
      for (int bit = 0; bit < in_batch; ++bit) {
        Chunk &sent = chunks[batch[in_batch - 1 - bit]];
        if ((history >> bit & 1) != 0 && !sent.acked) {
          sent.acked = true;
          ++acked;
        }
      }
      if (acked == n) return;
      remaining = n - acked;
      in_batch = 0;
    }
  }
}

}  // namespace

int QorDev_RfLib_Msg_Send(const void *packet, int len) {
  send_packet(RF_SEND_KIND_MSG, packet, len);
  return 0;
}

int QorDev_RfLib_Audio_Send(const void *packet, int len) {
  send_packet(RF_SEND_KIND_AUDIO, packet, len);
  return 0;
}

int QorDev_RfLib_Video_Send(const void *packet, int len) {
  send_packet(RF_SEND_KIND_VIDEO, packet, len);
  return 0;
}

int QorDev_RfLib_Send(int kind, const void *packet, int len) {
  if (kind >= 0 && kind < RF_SEND_KINDS) send_packet(kind, packet, len);
  return 0;
}

rf_per_counters QorMdev_Rf_Per_Get() {
  return {s_per_sent.load(std::memory_order_relaxed), s_per_not_acked.load(std::memory_order_relaxed)};
}

int QorMdev_Rf_Data_Per_Stat(int batch_count, uint64_t ack_bitmap) {
  if (batch_count <= 0) return 0;
  // Position p (send order) is bit batch_count - 1 - p; only the last 64
  // positions have a bit.
  int missing = 0;
  for (int p = batch_count > 64 ? batch_count - 64 : 0; p < batch_count; ++p) {
    if ((ack_bitmap >> (batch_count - 1 - p) & 1) == 0) ++missing;
  }
  s_per_sent.fetch_add(static_cast<uint64_t>(batch_count), std::memory_order_relaxed);
  s_per_not_acked.fetch_add(static_cast<uint64_t>(missing), std::memory_order_relaxed);
  return 0;
}
