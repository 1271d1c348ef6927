#pragma once
// The capture log, for benchmarks that measure from the sensor: with
// CAMD_IMP_CAPTURE_LOG naming a file, every picture an encoder channel puts
// into its stream buffer adds a line "CHANNEL SEQUENCE CAPTURE_US", the
// capture time on the machine's monotonic clock (CLOCK_MONOTONIC, the same in
// every process), so another process can tell how long after its capture a
// frame reached it. Without the variable nothing is written.
#include <cstdint>

namespace imp_host {

void capture_log(int chn, uint32_t seq, int64_t capture_us);

}  // namespace imp_host
