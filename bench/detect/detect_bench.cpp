// Cost of the two detectors for one analysed picture of the sub stream: the
// motion kit comparing it with the picture before, and the person kit finding
// the persons in it. Baseline, measured in the same run: reading the same
// picture once (a sum over its bytes). "read_ratio" is detector time /
// baseline time (1.0 = the picture costs no more than reading it once).
#include <benchmark/benchmark.h>
#include <imp/imp_ivs_move.h>
#include <imp/imp_ivs_persondet.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "frame.h"
#include "test_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two consecutive pictures w x h of the synthetic sensor with two persons.
std::vector<imp_host::Frame> pictures(int w, int h) {
  std::vector<imp_host::Frame> out;
  for (uint32_t n = 0; n < 2; ++n) {
    imp_host::PictureSettings s;
    s.sensor_width = 1920;
    s.sensor_height = 1080;
    const int step = static_cast<int>(n) * 12;
    s.persons = {{300 + step, 100, 539 + step, 519}, {1300 - step, 600, 1419 - step, 839}};
    imp_host::Frame f(w, h);
    imp_host::render_test_picture(s, n, "12:00:00", f);
    out.push_back(std::move(f));
  }
  return out;
}

double read_seconds(const imp_host::Frame &f, int64_t n) {
  const auto t0 = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    uint64_t sum = std::accumulate(f.data.begin(), f.data.end(), uint64_t{0});
    benchmark::DoNotOptimize(sum);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs kit on the pictures in turn; reports the ratio against reading one.
void run(benchmark::State &state, IMPIVSInterface *kit, std::vector<imp_host::Frame> &pics) {
  kit->init(kit);
  std::vector<IMPFrameInfo> infos;
  for (auto &p : pics) infos.push_back(imp_host::frame_info(p));
  int64_t n = 0;
  const auto t0 = Clock::now();
  for (auto _ : state) {
    IMPFrameInfo &i = infos[static_cast<size_t>(n++ % 2)];
    kit->processAsync(kit, &i);
    void *out = nullptr;
    kit->getResult(kit, &out);
    benchmark::DoNotOptimize(out);
  }
  const double kit_s = std::chrono::duration<double>(Clock::now() - t0).count();
  state.counters["read_ratio"] = kit_s / read_seconds(pics[0], n);
  kit->exit(kit);
}

// Args: width, height of the analysed picture.
void BM_MotionKit(benchmark::State &state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<imp_host::Frame> pics = pictures(w, h);
  std::vector<IVSMoveRect> rects;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c) rects.push_back({c * w / 8, r * h / 6, (c + 1) * w / 8, (r + 1) * h / 6});
  IVSMoveParam p{};
  p.sense = 2;
  p.min_w = 50;
  p.min_h = 100;
  p.rects = rects.data();
  p.rect_cnt = static_cast<int>(rects.size());
  p.cell_w = w / 8;
  p.cell_h = h / 6;
  p.width = w;
  p.height = h;
  IMPIVSInterface *kit = MoveInterfaceInit(&p);
  run(state, kit, pics);
  DestroyMoveInterface(kit);
}
BENCHMARK(BM_MotionKit)->Args({640, 360})->Args({1280, 720});

void BM_PersonKit(benchmark::State &state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<imp_host::Frame> pics = pictures(w, h);
  IVSPersonParam p{};
  p.width = w;
  p.height = h;
  IMPIVSInterface *kit = PersonDetInterfaceInit(&p);
  run(state, kit, pics);
  PersonDetInterfaceExit(kit);
}
BENCHMARK(BM_PersonKit)->Args({640, 360})->Args({1280, 720});

}  // namespace

BENCHMARK_MAIN();
