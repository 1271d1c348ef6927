#pragma once
// The trace ring: the last 16 steps of the link layer, each with its source
// line and the first 7 characters of its name, for rf_print_trace.
#include <cstdint>

inline constexpr int kRfTraceEntries = 16;

struct RfTraceEntry {
  uint8_t counter;  // low byte of the running counter when written
  uint16_t line;
  char name[8];
};

// Empties the ring (done whenever a library context is made).
void rf_trace_reset();
// Writes the entry at counter mod 16 and advances the counter.
void rf_trace_add(uint16_t line, const char *name);
// A copy of the ring in storage order, and the running counter.
uint32_t rf_trace_snapshot(RfTraceEntry out[kRfTraceEntries]);

#define RF_TRACE(name) rf_trace_add(static_cast<uint16_t>(__LINE__), name)
