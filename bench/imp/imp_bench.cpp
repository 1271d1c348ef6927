// Cost of the media stand-in's work per picture: drawing the sensor's test
// picture and encoding it with x264, x265 or libjpeg-turbo on camd's default
// stream settings, each reported as a multiple of a plain copy of the same
// NV12 picture measured in the same run ("copy_ratio").
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>

#include "codec.h"
#include "test_picture.h"

namespace {

using imp_host::Frame;

// Seconds per plain copy of a w x h NV12 picture.
double copy_seconds(int w, int h) {
  Frame a(w, h), b(w, h);
  std::memset(a.data.data(), 0x55, a.data.size());
  const int rounds = 200;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    a.data[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::memcpy(b.data.data(), a.data.data(), a.data.size());
    benchmark::DoNotOptimize(b.data.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

imp_host::PictureSettings sensor() {
  imp_host::PictureSettings s;
  s.sensor_width = 2304;
  s.sensor_height = 1296;
  s.sensor_fps = 20;
  return s;
}

void report(benchmark::State &state, double seconds, int w, int h) {
  const double per_picture = seconds / static_cast<double>(state.iterations());
  state.counters["copy_ratio"] = per_picture / copy_seconds(w, h);
  state.counters["ms_per_picture"] = per_picture * 1000;
}

void BM_DrawTestPicture(benchmark::State &state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Frame f(w, h);
  uint32_t n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    imp_host::render_test_picture(sensor(), n, imp_host::picture_text(n), f);
    ++n;
    benchmark::DoNotOptimize(f.data.data());
  }
  report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), w, h);
}
BENCHMARK(BM_DrawTestPicture)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
  struct timespec ts {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Encoding as camd's stream channels do on their default settings (capped
// quality at the capability set's bit rates, capped at four thirds of them,
// its GOP lengths and frame rates), a moving picture each time. The encoders
// work on threads of their own, so the time is the process's CPU time, and a
// GOP is encoded before the clock starts (the first pictures of a fresh
// encoder cost more than the stream's). Args: w, h, codec type, bit rate,
// GOP, frame rate.
void BM_Encode(benchmark::State &state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  imp_host::CodecSettings s;
  s.type = static_cast<IMPEncoderEncType>(state.range(2));
  s.width = w;
  s.height = h;
  s.fps_num = static_cast<uint32_t>(state.range(5));
  s.gop = static_cast<int>(state.range(4));
  s.mode = s.type == IMP_ENC_TYPE_JPEG ? IMP_ENC_RC_MODE_FIXQP : IMP_ENC_RC_MODE_CAPPED_QUALITY;
  s.target_kbps = static_cast<int>(state.range(3));
  s.max_kbps = s.target_kbps * 4 / 3;
  s.min_qp = 30;
  s.max_qp = 49;
  s.initial_qp = s.type == IMP_ENC_TYPE_JPEG ? 25 : -1;
  auto codec = imp_host::make_codec(s);
  if (!codec) {
    state.SkipWithError("codec cannot be opened");
    return;
  }
  // Two seconds of moving pictures, drawn before the clock starts.
  std::vector<Frame> pictures;
  for (uint32_t i = 0; i < 2 * s.fps_num; ++i) {
    pictures.emplace_back(w, h);
    imp_host::render_test_picture(sensor(), i * 20 / s.fps_num, imp_host::picture_text(i), pictures.back());
  }
  imp_host::EncodedPicture out;
  size_t i = 0, bytes = 0;
  for (int k = 0; k < s.gop; ++k) codec->encode(pictures[i++ % pictures.size()], false, out);
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = process_cpu_seconds();
    if (!codec->encode(pictures[i++ % pictures.size()], false, out)) state.SkipWithError("encode failed");
    const double dt = process_cpu_seconds() - c0;
    state.SetIterationTime(dt);
    cpu += dt;
    bytes += out.bytes.size();
  }
  const double per_picture = cpu / static_cast<double>(state.iterations());
  state.counters["copy_ratio"] = per_picture / copy_seconds(w, h);
  state.counters["cpu_ms_per_picture"] = per_picture * 1000;
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
// camd's default main and sub streams (H.265), the same in H.264, and the
// snapshot channel's JPEG.
BENCHMARK(BM_Encode)
    ->ArgNames({"w", "h", "type", "kbps", "gop", "fps"})
    ->Args({1920, 1080, IMP_ENC_TYPE_HEVC, 768, 30, 10})
    ->Args({640, 360, IMP_ENC_TYPE_HEVC, 300, 15, 15})
    ->Args({1920, 1080, IMP_ENC_TYPE_AVC, 768, 30, 10})
    ->Args({640, 360, IMP_ENC_TYPE_AVC, 300, 15, 15})
    ->Args({640, 360, IMP_ENC_TYPE_JPEG, 0, 0, 15})
    ->UseManualTime()
    ->MinTime(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
