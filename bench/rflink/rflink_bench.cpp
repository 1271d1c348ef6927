// The RF link library's own cost per sent packet.
//
// BM_LibraryCostPerPacket: CPU time of the whole process per data packet sent
// through the library's data-send core (length prefix and copy, header
// packing, descriptor, ioctl, result mapping) against the same packets handed
// to the driver's transmit ioctl directly, with a ready-made header, in the
// same run. Both go through the driver, chip model, radio and air. "cpu_ratio"
// is library path / driver alone; "library_us" the difference per packet.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>

#include <chrono>

#include "vantrx_rig.h"
#include "chip/lmac_init.h"
#include "frame/rf_io.h"
#include "lmac/lmac_dev.h"
#include "chip/lmac_config.h"
#include "context/rf_context.h"
#include "vantrx_user.h"

namespace {

// The library context of a slave with the given id, published while it lives.
struct SlaveContext {
  explicit SlaveContext(uint32_t local_id) {
    ctx.local_id = local_id;
    ctx.data_phy_mode = 9;
    ctx.data_power_level = 4;
    ctx.send_timeout_ms = 100;
    lmac_config_slave(ctx.lmac, local_id);
    rf_context_publish(&ctx);
  }
  ~SlaveContext() { rf_context_publish(nullptr); }
  RfContext *operator->() { return &ctx; }
  RfContext ctx{};
};

using namespace std::chrono_literals;
using namespace camd::vantrx_user;

constexpr uint32_t kChipId = 0x10;
constexpr uint32_t kPeerId = 0x20;

using camd::bench::cpu_seconds;

// The module over the board with the far end listening, started by the library.
struct Rig : camd::bench::AirRig {
  SlaveContext ctx{kChipId};
  int rc = -1;

  // Short slots, no air time: the cost is CPU, not waiting.
  Rig() : AirRig(kPeerId, 200, 0) {
    ctx->lmac.cal7_wait_ms = ctx->lmac.cal8_wait_ms = ctx->lmac.vco_wait_ms = 1;
    rc = lmac_init(ctx->lmac);
  }
  ~Rig() override { dalfam_lmac_close_spi(); }
};

void BM_LibraryCostPerPacket(benchmark::State &state) {
  Rig rig;
  if (rig.rc != 0) {
    state.SkipWithError("chip initialisation failed");
    return;
  }
  const int burst = 64;
  const size_t len = size_t(state.range(0));
  std::vector<uint8_t> data(len, 0x5A);
  // The baseline: the same frame (length prefix and payload) with a ready header.
  std::vector<uint8_t> frame(len + 2, 0x5A);
  frame[0] = uint8_t(len + 2);
  frame[1] = uint8_t((len + 2) >> 8);
  int video_fd = dalfam_lmac_node_fd(RF_NODE_VIDEO);
  TxRequest r;
  r.type = RF_HDR_VIDEO;
  r.src = kChipId;
  r.dst = kPeerId;
  r.ack_request = false;
  r.timeout_ms = 1000;
  r.payload = frame;
  double driver = 0, library = 0;
  int64_t packets = 0;
  for (auto _ : state) {
    double t0 = cpu_seconds();
    for (int i = 0; i < burst; ++i)
      if (transmit(video_fd, VANTRX_IOC_TX_VIDEO, r).rc != 0) state.SkipWithError("driver send failed");
    if (!rig.heard(burst)) state.SkipWithError("packet lost");
    double t1 = cpu_seconds();
    for (int i = 0; i < burst; ++i)
      if (rf_send_core(data.data(), int(len), 0, kPeerId, nullptr, RF_HDR_VIDEO, 1000) != int(len))
        state.SkipWithError("library send failed");
    if (!rig.heard(burst)) state.SkipWithError("packet lost");
    double t2 = cpu_seconds();
    driver += t1 - t0;
    library += t2 - t1;
    packets += burst;
  }
  state.counters["cpu_ratio"] = driver > 0 ? library / driver : 0;
  state.counters["library_us"] = (library - driver) * 1e6 / double(packets ? packets : 1);
  state.counters["driver_us"] = driver * 1e6 / double(packets ? packets : 1);
}
BENCHMARK(BM_LibraryCostPerPacket)->Arg(64)->Arg(730)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
