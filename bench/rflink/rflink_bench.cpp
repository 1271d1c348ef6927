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
#include <memory>

#include "air_peer.h"
#include "chip/lmac_init.h"
#include "chip_board.h"
#include "frame/rf_io.h"
#include "host_kernel.h"
#include "lmac/lmac_dev.h"
#include "radio.h"
#include "rf_test_context.h"
#include "temp_root.h"
#include "vantrx_module.h"
#include "vantrx_user.h"

namespace {

using namespace std::chrono_literals;
using namespace camd::vantrx_test;

constexpr uint32_t kChipId = 0x10;
constexpr uint32_t kPeerId = 0x20;

double cpu_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The module over the board with the far end listening, started by the library.
struct Rig {
  camd::test::TempRoot root;
  std::unique_ptr<camd::radio::Radio> radio;
  std::unique_ptr<camd::chip::ChipBoard> board;
  std::unique_ptr<camd::air::AirPeer> peer;
  camd::rflink_test::TestContext ctx{kChipId};
  int rc = -1;

  Rig() {
    camd::air::AirConfig c;
    c.slot_us = 200;  // short slots, no air time: the cost is CPU, not waiting
    c.air.rate_bps = 0;
    radio = std::make_unique<camd::radio::Radio>(c);
    board = std::make_unique<camd::chip::ChipBoard>(radio.get());
    camd::air::AirSettings ps;
    ps.rate_bps = 0;
    peer = std::make_unique<camd::air::AirPeer>(kPeerId, ps);
    radio->air().set_peer(peer->port());
    peer->connect(radio->air().port());
    camd::kernel::insmod("vantrx", kmod_vantrx_init, kmod_vantrx_exit);
    ctx->lmac.cal7_wait_ms = ctx->lmac.cal8_wait_ms = ctx->lmac.vco_wait_ms = 1;
    rc = lmac_init(ctx->lmac);
  }
  ~Rig() {
    dalfam_lmac_close_spi();
    camd::kernel::rmmod("vantrx");
    peer.reset();
    board.reset();
    radio.reset();
  }
  bool heard(int n) {
    for (int i = 0; i < n; ++i)
      if (!peer->wait_packet(5s)) return false;
    return true;
  }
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
