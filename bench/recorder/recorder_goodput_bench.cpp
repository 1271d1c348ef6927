// Goodput of the recorder link's video path against the simulated air's
// capacity, measured in one run.
//
// BM_VideoGoodput: video packets of a typical frame's size sent through the
// camera's chunked video send (chunk heads, CRCs, acknowledgement batches and
// repeats) over the RF library, the vantrx driver, the chip model and the air
// to the recorder simulator, which puts them together again; first over a
// clean air, then over one that loses 5 % of the camera's chunks and of the
// recorder's acknowledgements alike. The chip sends one packet per transmit
// slot, so one chunk per slot is the ceiling:
// - "slot_ratio": bytes of whole packets per second over the ceiling's (each
//   packet's chunks in as many slots), clean air. Goal: at least 0.85.
// - "lossy_slot_ratio": the same at 5 % loss; "lossy_of_clean" its share of
//   the clean figure of the same run. Goal: at least 0.75.
// - "whole", "lossy_whole": the share of packets that arrived whole;
//   "lossy_chunk_resends": chunks the recorder got more than once.
// "goodput_ratio" (clean air) is the same bytes against the air's data rate.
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
constexpr int kPackets = 40;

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

struct Goodput {
  double slot_ratio = 0;
  double air_ratio = 0;
  double whole = 0;
  double resends = 0;
};

// Sends kPackets video packets over a link with the given loss.
Goodput measure(double loss, benchmark::State &state) {
  Goodput g;
  Link link(loss);
  if (!link.up) {
    state.SkipWithError("the RF link did not come up");
    return g;
  }
  std::vector<uint8_t> packet(kPacket);
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i * 13 + i / 730);
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kPackets; ++i) QorDev_RfLib_Video_Send(packet.data(), int(packet.size()));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::this_thread::sleep_for(200ms);  // the last chunks' way to the recorder
  const double slot_s = double(link.radio->slot_us()) * 1e-6;
  const double chunks = double(rf_chunk_count(uint32_t(kPacket)));
  std::lock_guard lk(link.mu);
  const double got = double(link.bytes);
  // The ceiling: each packet's chunks in as many slots.
  const double ceiling = double(kPacket) / (chunks * slot_s);
  g.slot_ratio = seconds > 0 ? got / seconds / ceiling : 0;
  g.air_ratio = seconds > 0 ? got * 8 / seconds / kRate : 0;
  g.whole = double(link.whole) / kPackets;
  g.resends = double(link.video.counters().resends);
  return g;
}

void BM_VideoGoodput(benchmark::State &state) {
  Goodput clean, lossy;
  for (auto _ : state) {
    clean = measure(0.0, state);
    lossy = measure(0.05, state);
  }
  state.counters["slot_ratio"] = clean.slot_ratio;
  state.counters["goodput_ratio"] = clean.air_ratio;
  state.counters["whole"] = clean.whole;
  state.counters["lossy_slot_ratio"] = lossy.slot_ratio;
  state.counters["lossy_of_clean"] = clean.slot_ratio > 0 ? lossy.slot_ratio / clean.slot_ratio : 0;
  state.counters["lossy_whole"] = lossy.whole;
  state.counters["lossy_chunk_resends"] = lossy.resends;
}
BENCHMARK(BM_VideoGoodput)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
