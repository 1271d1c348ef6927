// Cost of the capture task's own work for one microphone frame: the loudness
// measure (every second frame), the encoding by codec and the publication
// into "AUDIO_MAIN", where one reader takes it. Baseline, measured in the
// same run: a plain memcpy of the frame's PCM bytes. "memcpy_ratio" is
// baseline time / capture time (1.0 = the frame costs no more than a copy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fresh_root.h"
#include "camera_param.h"
#include "ingenic_audio.h"
#include "ingenic_audio_state.h"
#include "shm_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

using camd::host::FreshRoot;

struct Layer {
  FreshRoot root;
  aenc_info aenc{};
  adec_info adec{};
  shm_stream *reader = nullptr;
  Layer(int type, int rate) {
    aenc.enable = 1;
    aenc.type = type;
    aenc.samplerate = rate;
    aenc.volume = 60;
    aenc.max_gain = 12;
    ingenic_audio_init(&aenc, &adec);
    reader = shm_stream_read_create("bench", SHM_STREAM_NAME_AUDIO_MAIN);
  }
  ~Layer() {
    shm_stream_destory(reader);
    ingenic_audio_uninit();
  }
};

double memcpy_seconds(const std::vector<int16_t> &src, int64_t n) {
  std::vector<int16_t> dst(src.size());
  const auto t0 = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    std::memcpy(dst.data(), src.data(), src.size() * 2);
    benchmark::DoNotOptimize(dst.data());
  }
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Args: codec, sample rate (a frame is 40 ms of samples).
void BM_CaptureFrame(benchmark::State &state) {
  const int type = int(state.range(0));
  const int rate = int(state.range(1));
  Layer layer(type, rate);
  std::vector<int16_t> pcm(size_t(rate / 25));
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(3000 * std::sin(double(i) / 7));
  IMPAudioFrame frame{};
  frame.bitwidth = AUDIO_BIT_WIDTH_16;
  frame.soundmode = AUDIO_SOUND_MODE_MONO;
  frame.virAddr = reinterpret_cast<uintptr_t>(pcm.data());
  frame.len = int(pcm.size() * 2);

  double secs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ++frame.seq;
    if (!ingenic_aenc_encode(frame)) state.SkipWithError("not encoded");
    ingenic_aenc_publish(frame);
    shm_frame_info info;
    void *data = nullptr;
    uint32_t got = 0;
    if (shm_stream_get(layer.reader, &info, &data, &got) != 0) state.SkipWithError("frame missing");
    benchmark::DoNotOptimize(data);
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(dt);
    secs += dt;
  }
  const double base = memcpy_seconds(pcm, state.iterations());
  state.counters["memcpy_ratio"] = secs > 0 ? base / secs : 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * frame.len);
}
// The camera's default (A-law at 8000 Hz), mu-law at 16000 Hz, raw PCM at 48000 Hz.
BENCHMARK(BM_CaptureFrame)->Args({19, 8000})->Args({20, 16000})->Args({23, 48000})->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
