// The trace ring and its printout.
#include "api/rf_trace.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "api/rf_api.h"

namespace {

// Keeps the latest trace steps in a ring that adding, resetting, copying and printing share under
// one mutex. Each addition replaces the oldest slot.
std::mutex g_mu;
RfTraceEntry g_ring[kRfTraceEntries];
uint32_t g_counter = 0;

}  // namespace

void rf_trace_reset() {
  std::lock_guard lock(g_mu);
  std::memset(g_ring, 0, sizeof(g_ring));
  g_counter = 0;
}

void rf_trace_add(uint16_t line, const char *name) {
  std::lock_guard lock(g_mu);
  RfTraceEntry &e = g_ring[g_counter % kRfTraceEntries];
  e.counter = static_cast<uint8_t>(g_counter);
  e.line = line;
  std::snprintf(e.name, sizeof(e.name), "%s", name != nullptr ? name : "");
  ++g_counter;
}

uint32_t rf_trace_snapshot(RfTraceEntry out[kRfTraceEntries]) {
  std::lock_guard lock(g_mu);
  std::memcpy(out, g_ring, sizeof(g_ring));
  return g_counter;
}

int rf_print_trace(char *buffer, uint32_t buffer_len) {
  if (buffer == nullptr || buffer_len == 0) return 0;
  std::lock_guard lock(g_mu);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kRfTraceEntries && sum < buffer_len; ++i) {
    // The next slot to write is also the oldest: at counter 18 printing runs from slot 2 round to
    // slot 1. Before 16 additions, the empty slots print first.
    const RfTraceEntry &e = g_ring[(g_counter + i) % kRfTraceEntries];
    int n = std::snprintf(buffer + sum, buffer_len - sum, "#%hhu, %hu, %s\n", e.counter, e.line, e.name);
    // snprintf returns the uncut length, so a truncated last line can push sum past buffer_len,
    // which ends the loop.
    if (n > 0) sum += static_cast<uint32_t>(n);
  }
  return static_cast<int>(sum);
}
