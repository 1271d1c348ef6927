// Cost of a frame ring: one writer puts a frame and nine readers take it (each
// gets a pointer into the ring), against a plain memcpy of the same bytes into
// a buffer of the ring's data-area size, measured in the same run.
// "memcpy_ratio" is ring throughput / memcpy throughput (1.0 = the ring costs
// nothing above its one copy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "shm_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReaders = 9;

struct Ring {
  shm_stream *writer = nullptr;
  std::vector<shm_stream *> readers;
  Ring(int slots, int size) {
    writer = shm_stream_create("bench", "BENCH", SHM_STREAM_USERS, slots, size, SHM_STREAM_ROLE_WRITER,
                               SHM_STREAM_KIND_PROCESS);
    for (int i = 0; i < kReaders; ++i) {
      readers.push_back(shm_stream_create(("r" + std::to_string(i)).c_str(), "BENCH", SHM_STREAM_USERS, slots,
                                          size, SHM_STREAM_ROLE_READER, SHM_STREAM_KIND_PROCESS));
    }
  }
  ~Ring() {
    for (shm_stream *r : readers) shm_stream_destory(r);
    shm_stream_destory(writer);
  }
};

// Seconds for n plain copies of len bytes, placed in a buffer of size bytes
// the way the ring places them.
double memcpy_seconds(const std::vector<uint8_t> &src, int size, int64_t n) {
  std::vector<uint8_t> dst(size_t(size), 0);
  const size_t len = src.size();
  size_t offset = 0;
  auto t0 = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    if (offset + len > dst.size()) offset = 0;
    std::memcpy(dst.data() + offset, src.data(), len);
    benchmark::DoNotOptimize(dst.data() + offset);
    offset += len;
  }
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Args: frame bytes, ring data-area bytes, ring slots.
void BM_RingPutAndNineGets(benchmark::State &state) {
  const auto len = uint32_t(state.range(0));
  const int size = int(state.range(1));
  const int slots = int(state.range(2));
  Ring ring(slots, size);
  std::vector<uint8_t> src(len, 0x5A);
  shm_frame frame{};
  frame.data = src.data();
  frame.len = len;
  frame.info.len = len;

  double ring_secs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ++frame.info.frame_no;
    if (shm_stream_put(ring.writer, frame) != 0) state.SkipWithError("put refused");
    for (shm_stream *r : ring.readers) {
      shm_frame_info info;
      void *data = nullptr;
      uint32_t got = 0;
      if (shm_stream_get(r, &info, &data, &got) != 0 || got != len) state.SkipWithError("get failed");
      benchmark::DoNotOptimize(data);
    }
    double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(dt);
    ring_secs += dt;
  }
  const double base_secs = memcpy_seconds(src, size, state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(len));
  state.counters["memcpy_ratio"] = ring_secs > 0 ? base_secs / ring_secs : 0;
  state.counters["memcpy_fps"] = base_secs > 0 ? double(state.iterations()) / base_secs : 0;
}
BENCHMARK(BM_RingPutAndNineGets)
    ->ArgNames({"frame", "size", "slots"})
    ->Args({100 * 1024, 786432, 45})  // main stream
    ->Args({30 * 1024, 307200, 45})   // sub stream
    ->Args({320, 20480, 60})          // audio
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
