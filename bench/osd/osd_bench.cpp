// Cost of one redraw of an OSD time task (the local time rendered with the
// root's TrueType font into the region's bitmap, with its outline) against a
// plain copy of the same region's bytes, measured in the same run.
// "memcpy_ratio" is redraw time / copy time for the region sizes of a 640-,
// 1920- and 2560-wide stream.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "fresh_root.h"
#include "ingenic_osd.h"
#include "sdl_bitmap.h"

namespace {

using Clock = std::chrono::steady_clock;

double copy_seconds(size_t bytes, int64_t n) {
  std::vector<uint8_t> src(bytes, 0x42), dst(bytes);
  const auto t0 = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Args: region width, height, font (the geometry table's rows in mode 1).
void BM_TimeRedraw(benchmark::State &state) {
  camd::host::FreshRoot root;
  sdl_bitmap_init("/mnt/upgrade/font_ttf/simsun.ttf");
  osd_item item{};
  item.enable = 1;
  item.width = static_cast<int32_t>(state.range(0));
  item.height = static_cast<int32_t>(state.range(1));
  item.font = static_cast<int32_t>(state.range(2));
  std::vector<uint16_t> bitmap;
  int64_t n = 0;
  const auto t0 = Clock::now();
  for (auto _ : state) {
    if (ingenic_osd_time_bitmap(item, 1, &bitmap, nullptr, nullptr) < 0) {
      state.SkipWithError("no render");
      return;
    }
    benchmark::DoNotOptimize(bitmap.data());
    ++n;
  }
  const double redraw = std::chrono::duration<double>(Clock::now() - t0).count();
  const double copy = copy_seconds(bitmap.size() * sizeof(uint16_t), n);
  state.counters["memcpy_ratio"] = copy > 0 ? redraw / copy : 0;
  state.counters["region_bytes"] = static_cast<double>(bitmap.size() * sizeof(uint16_t));
}
BENCHMARK(BM_TimeRedraw)->Args({336, 25, 24})->Args({1008, 73, 72})->Args({1344, 97, 96})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
