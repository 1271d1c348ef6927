// Cost of a stream task's own work for one frame, without the encoder's: the
// packs are assembled into one buffer (the last pack wrapping round the
// encoder's circular stream buffer), stamped and put into the ring, where two
// readers take it. Baseline, measured in the same run: two plain memcpy of the
// same bytes (the assembly copy and the ring's copy). "memcpy_ratio" is
// baseline time / publication time (1.0 = nothing above the two copies).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camera_param.h"
#include "ingenic_video.h"
#include "shm_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// A device root of its own, so that the layer's start-up touches nothing else.
struct BenchRoot {
  std::string path;
  BenchRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "camd-bench.XXXXXX").string();
    path = mkdtemp(tmpl.data());
    setenv("CAMD_ROOT", path.c_str(), 1);
  }
  ~BenchRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

struct Layer {
  BenchRoot root;
  camera_param param{};
  shm_stream *readers[2] = {};
  Layer() {
    venc_info &v = param.venc_info;
    v.channles = 2;
    for (int n = 0; n < 2; ++n) {
      v.infos[n].type = 265;
      v.infos[n].framerate = 10;
      v.infos[n].width = 1920;
      v.infos[n].height = 1080;
    }
    ingenic_video_init(&param.isp_info, &param.venc_info);
    readers[0] = shm_stream_read_create("bench_a", "VIDEO_MAIN");
    readers[1] = shm_stream_read_create("bench_b", "VIDEO_MAIN");
  }
  ~Layer() {
    for (auto *r : readers) shm_stream_destory(r);
    ingenic_video_uninit();
  }
};

double memcpy_seconds(const std::vector<uint8_t> &src, int64_t n) {
  std::vector<uint8_t> a(src.size());
  std::vector<uint8_t> b(src.size());
  const auto t0 = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    std::memcpy(a.data(), src.data(), src.size());
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Arg: frame bytes (4 packs: three parameter sets, then the slice).
void BM_PublishFrame(benchmark::State &state) {
  const auto len = uint32_t(state.range(0));
  Layer layer;
  // An encoder stream buffer in which the slice wraps round the end.
  std::vector<uint8_t> stream_buf(len + 4096, 0x5A);
  const uint32_t size = uint32_t(stream_buf.size());
  IMPEncoderPack packs[4] = {};
  const uint32_t head = size - 2048;
  packs[0] = {head, 24, 0, false, {}, IMP_ENC_SLICE_I};
  packs[1] = {head + 24, 40, 0, false, {}, IMP_ENC_SLICE_I};
  packs[2] = {head + 64, 8, 0, false, {}, IMP_ENC_SLICE_I};
  packs[3] = {head + 72, len - 72, 0, true, {}, IMP_ENC_SLICE_I};
  packs[0].nalType.h265NalType = IMP_H265_NAL_VPS;
  packs[3].nalType.h265NalType = IMP_H265_NAL_SLICE_TRAIL_R;
  IMPEncoderStream stream{};
  stream.virAddr = reinterpret_cast<uintptr_t>(stream_buf.data());
  stream.streamSize = size;
  stream.pack = packs;
  stream.packCount = 4;

  double secs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ++stream.seq;
    if (ingenic_video_stream_put(0, &stream) != 0) state.SkipWithError("publication failed");
    for (shm_stream *r : layer.readers) {
      shm_frame_info info;
      void *data = nullptr;
      uint32_t got = 0;
      if (shm_stream_get(r, &info, &data, &got) != 0 || got != len) state.SkipWithError("frame missing");
      benchmark::DoNotOptimize(data);
    }
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(dt);
    secs += dt;
  }
  const double base = memcpy_seconds(std::vector<uint8_t>(len, 0x5A), state.iterations());
  state.counters["memcpy_ratio"] = secs > 0 ? base / secs : 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * len);
}
// A sub-stream P frame, a main-stream P frame, a main-stream key frame.
BENCHMARK(BM_PublishFrame)->Arg(8 * 1024)->Arg(40 * 1024)->Arg(150 * 1024)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
