// Throughput of the chip model's radio: packets written to the TX FIFO as fast
// as the chip takes them, measured when the far end has heard them all, as a
// share of the air capacity at the configured data rate ("air_ratio"; 1.0 = the
// air is never idle). The baseline is the capacity itself, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "air_peer.h"
#include "radio.h"

namespace {

using namespace std::chrono_literals;
using camd::air::AirPeer;
using camd::radio::Radio;

constexpr uint32_t kChipId = 0x10;
constexpr uint32_t kPeerId = 0x20;

std::vector<uint8_t> frame(size_t body_len) {
  std::vector<uint8_t> f(24 + body_len, 0x5A);
  uint32_t air_len = uint32_t(body_len + 14);
  std::memset(f.data(), 0, 24);
  f[0] = 0x80;
  f[1] = uint8_t(0x90 | (air_len >> 8));
  f[2] = uint8_t(air_len);
  f[10] = 9 << 1;
  camd::air::put_be32(&f[11], kChipId);
  camd::air::put_be32(&f[15], kPeerId);
  return f;
}

void BM_RadioThroughput(benchmark::State &state) {
  camd::air::AirConfig c;
  c.air.rate_bps = uint32_t(state.range(0));
  c.slot_us = 1000000;
  Radio radio(c);
  AirPeer peer(kPeerId);
  radio.air().set_peer(peer.port());
  peer.connect(radio.air().port());
  radio.register_written(0x21, kChipId, 4);
  radio.register_written(0x36, 0x08, 1);
  const size_t body = 750;
  const int burst = 64;
  auto f = frame(body);
  double bits = 0, secs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < burst; ++i) radio.tx_fifo_write(f);
    for (int i = 0; i < burst; ++i) {
      if (!peer.wait_packet(5s)) state.SkipWithError("packet lost");
    }
    double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(dt);
    secs += dt;
    bits += double(burst) * double(body + 24 + 2) * 8;
  }
  state.counters["air_ratio"] = bits / (secs * double(c.air.rate_bps));
  state.SetBytesProcessed(int64_t(state.iterations()) * burst * int64_t(body));
}
BENCHMARK(BM_RadioThroughput)->Arg(2000000)->Arg(8000000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
