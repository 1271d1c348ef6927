/*
 * Turns callback pointers into small integer tokens through a table that only grows: a mutex
 * serialises adding, while lookup reads the atomic entries without it.
 */
#include "shm_callback_table.h"

#include <array>
#include <atomic>
#include <mutex>

namespace camd::ring {
namespace {

// A program has a handful of distinct frame callbacks.
constexpr int kMaxCallbacks = 64;

std::array<std::atomic<shm_stream_info_callback>, kMaxCallbacks> g_table{};
std::mutex g_add;

}  // namespace

int64_t callback_token(shm_stream_info_callback cb) {
  if (cb == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_add);
  for (int i = 0; i < kMaxCallbacks; ++i) {
    shm_stream_info_callback have = g_table[i].load(std::memory_order_acquire);
    if (have == cb) return i + 1;
    // Slots fill in order and are not cleared, so the first empty one ends the search; slot 0
    // gives token 1.
    if (have == nullptr) {
      g_table[i].store(cb, std::memory_order_release);
      return i + 1;
    }
  }
  return -1;
}

shm_stream_info_callback callback_of(uint32_t token) {
  if (token == 0 || token > uint32_t(kMaxCallbacks)) return nullptr;
  return g_table[token - 1].load(std::memory_order_acquire);
}

}  // namespace camd::ring
