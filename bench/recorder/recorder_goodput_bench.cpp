// Goodput of the recorder link's video path against the simulated air's
// capacity, measured in one run.
//
// BM_VideoGoodput/LOSS: video packets of a typical frame's size sent through
// the camera's chunked video send (chunk heads, CRCs, acknowledgement batches
// and repeats) over the RF library, the vantrx driver, the chip model and the
// air to the recorder simulator, which puts them together again. The air's
// loss (per cent) applies to the camera's chunks and to the recorder's
// acknowledgements alike. "goodput_ratio" is the bytes of whole packets the
// recorder got per second against the air's data rate; "whole" the share of
// packets that arrived whole.
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>

#include "api/rf_api.h"
#include "chunk_assembler.h"
#include "chunk_send.h"
#include "link_ids.h"
#include "rf_master.h"
#include "vantrx_rig.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kChip = 0x0C0A0001;
constexpr uint32_t kMaster = 0x0B0B0001;
constexpr uint32_t kRate = 4000000;
constexpr size_t kPacket = 20000;  // a main-stream frame with its heads
constexpr int kPackets = 20;

struct Link : camd::bench::AirRig {
  std::unique_ptr<camd::recsim::RfMaster> master;
  std::mutex mu;
  camd::recsim::ChunkAssembler video;
  uint64_t whole = 0;
  uint64_t bytes = 0;
  bool up = false;

  static camd::test::AirRigOptions with_loss(double loss) {
    camd::test::AirRigOptions o = options(0x0B0B0099, 0, kRate);
    o.chip_air.loss = loss;
    o.chip_air.seed = 3;
    return o;
  }

  explicit Link(double loss) : AirRig(with_loss(loss)) {
    camd::recsim::MasterSettings ms;
    ms.id = kMaster;
    ms.air.rate_bps = kRate;
    ms.air.loss = loss;
    ms.air.seed = 5;
    master = std::make_unique<camd::recsim::RfMaster>(ms);
    radio->air().set_peer(master->port());
    master->connect(radio->air().port());
    master->add_station(kChip);
    master->set_data_handler([this](uint8_t type, uint32_t src, std::span<const uint8_t> payload) {
      if (type != 9 || src != kChip) return;
      std::lock_guard lk(mu);
      if (auto p = video.add(payload)) {
        ++whole;
        bytes += p->size();
      }
    });
    master->start();
    if (rf_slave_init(kChip) != 0) return;
    uint32_t timeout = 3000;
    rf_setopt(RF_OPT_SEND_TIMEOUT, &timeout, 4);
    rf_set_remote_id(&kMaster, 1);
    g_rf_master_id = kMaster;
    auto end = std::chrono::steady_clock::now() + 60s;
    while (rf_get_link_status(kMaster) != 1 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    up = rf_get_link_status(kMaster) == 1;
  }
  ~Link() override {
    rf_cleanup();
    master->stop();
  }
};

void BM_VideoGoodput(benchmark::State &state) {
  Link link(double(state.range(0)) / 100.0);
  if (!link.up) {
    state.SkipWithError("the RF link did not come up");
    return;
  }
  std::vector<uint8_t> packet(kPacket);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i * 13 + i / 730);
  double seconds = 0;
  uint64_t sent = 0, bytes0 = 0, whole0 = 0;
  {
    std::lock_guard lk(link.mu);
    bytes0 = link.bytes;
    whole0 = link.whole;
  }
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPackets; ++i) QorDev_RfLib_Video_Send(packet.data(), int(packet.size()));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sent += kPackets;
  }
  std::this_thread::sleep_for(200ms);  // the last chunks' way to the recorder
  std::lock_guard lk(link.mu);
  const double got = double(link.bytes - bytes0);
  state.counters["goodput_ratio"] = seconds > 0 ? got * 8 / seconds / kRate : 0;
  state.counters["goodput_kbps"] = seconds > 0 ? got * 8 / seconds / 1000 : 0;
  state.counters["whole"] = sent ? double(link.whole - whole0) / double(sent) : 0;
  state.counters["chunk_resends"] = double(link.video.counters().resends);
}
BENCHMARK(BM_VideoGoodput)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
