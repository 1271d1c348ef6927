// The vantrx driver's packet path over the chip model and the simulated air.
//
// BM_DriverCostPerPacket: CPU time of the whole process per packet sent through
// the transmit ioctl (driver, SSI and chip models, radio, air), against the
// same packets written straight into the chip's TX FIFO in the same run
// (radio and air only). "cpu_ratio" is driver path / direct path; "driver_us"
// the difference per packet, i.e. what the driver and its SPI traffic add.
//
// BM_Throughput: senders on all four channels keep the transmit queues full;
// the far end counts what it hears. One packet goes out per transmit slot, so
// the slot length bounds the pace: "slot_ratio" is the packets carried per
// second over one packet per slot (1.0 = not one slot left empty). Goal: at
// least 0.9 at every slot length. "air_ratio" is the air bits carried per
// second over the configured air rate (1.0 = the air never idle).
//
// BM_LossyDelivery: packets that ask for an ACK, sent one after the other over
// an air that loses and damages some. "ack_ratio" is the share the driver
// reports as acknowledged over the share the air's settings let through (data
// not lost nor damaged, ACK not lost): 1.0 = every packet the air carried was
// counted as acknowledged, whatever the machine's load. "packets_per_s" is
// the pace of the acknowledged sends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "vantrx_rig.h"
#include "devnode.h"
#include "vantrx_user.h"

namespace {

using namespace std::chrono_literals;
using namespace camd::vantrx_user;

constexpr uint32_t kChipId = 0x10;
constexpr uint32_t kPeerId = 0x20;

using camd::bench::cpu_seconds;

// The module loaded over the board, with the far end listening.
struct Rig : camd::bench::AirRig {
  int fd = -1;

  explicit Rig(const camd::test::AirRigOptions &o) : AirRig(o) {
    fd = devnode_open("/dev/vantrx_spi", O_RDWR | O_SYNC);
    reg_set(fd, 0, 0x21, kChipId, 4);
    reg_set(fd, 0, 0x36, 0x08, 1);  // TX mode
  }
  Rig(uint32_t slot_us, uint32_t rate_bps) : Rig(options(kPeerId, slot_us, rate_bps)) {}
  ~Rig() override { devnode_close(fd); }
  bool ok() const { return fd >= 0; }

  TxResult send(int chan, const std::vector<uint8_t> &body, bool need_ack = false) {
    TxRequest r;
    r.type = kTypeOf[chan];
    r.src = kChipId;
    r.dst = kPeerId;
    r.payload = body;
    r.ack_request = need_ack;
    r.need_ack = need_ack ? 1 : 0;
    r.timeout_ms = need_ack ? 30000 : 2000;
    return transmit(fd, kTxCode[chan], r);
  }
};

void BM_DriverCostPerPacket(benchmark::State &state) {
  Rig rig(200, 0);  // short slots, no air time: the cost is CPU, not waiting
  if (!rig.ok()) {
    state.SkipWithError("module not loaded");
    return;
  }
  const int burst = 64;
  std::vector<uint8_t> body(size_t(state.range(0)), 0x5A);
  // The baseline: the same packets straight into the chip's TX FIFO.
  auto header = tx_header(kTypeOf[2], kChipId, kPeerId, body.size(), false);
  std::vector<uint8_t> frame(header.size() + body.size());
  std::memcpy(frame.data(), header.data(), header.size());
  std::memcpy(frame.data() + header.size(), body.data(), body.size());
  double direct = 0, driver = 0;
  int64_t packets = 0;
  for (auto _ : state) {
    double t0 = cpu_seconds();
    for (int i = 0; i < burst; ++i) rig.radio->tx_fifo_write(frame);
    if (!rig.heard(burst)) state.SkipWithError("packet lost");
    double t1 = cpu_seconds();
    for (int i = 0; i < burst; ++i) {
      if (rig.send(2, body).rc != 0) state.SkipWithError("send failed");
    }
    if (!rig.heard(burst)) state.SkipWithError("packet lost");
    double t2 = cpu_seconds();
    direct += t1 - t0;
    driver += t2 - t1;
    packets += burst;
  }
  state.counters["cpu_ratio"] = direct > 0 ? driver / direct : 0;
  state.counters["driver_us"] = (driver - direct) * 1e6 / double(packets ? packets : 1);
  state.counters["direct_us"] = direct * 1e6 / double(packets ? packets : 1);
}
BENCHMARK(BM_DriverCostPerPacket)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Throughput(benchmark::State &state) {
  const uint32_t rate = 4000000;
  Rig rig(uint32_t(state.range(0)), rate);
  if (!rig.ok()) {
    state.SkipWithError("module not loaded");
    return;
  }
  const size_t body_len = 1400;
  const int per_channel = 40;
  std::vector<uint8_t> body(body_len, 0xA5);
  double bits = 0, secs = 0, packets = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (int chan = 0; chan < 4; ++chan)
      senders.emplace_back([&, chan] {
        for (int i = 0; i < per_channel; ++i) rig.send(chan, body);
      });
    bool all = rig.heard(4 * per_channel);
    for (auto &t : senders) t.join();
    if (!all) state.SkipWithError("packet lost");
    double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(dt);
    secs += dt;
    // Air bits of a packet: its datagram less the simulation's own header.
    bits += double(4 * per_channel) * double(24 + body_len + 2) * 8;
    packets += 4 * per_channel;
  }
  const double slot_s = double(rig.radio->slot_us()) * 1e-6;
  state.counters["slot_ratio"] = secs > 0 ? packets * slot_s / secs : 0;
  state.counters["air_ratio"] = bits / (secs * rate);
  state.SetBytesProcessed(int64_t(state.iterations()) * 4 * per_channel * int64_t(body_len));
}
BENCHMARK(BM_Throughput)->Arg(5000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LossyDelivery(benchmark::State &state) {
  const double loss = double(state.range(0)) / 100.0;
  const double bit_error = 0.02;
  camd::test::AirRigOptions o = Rig::options(kPeerId, 0, 4000000);
  o.chip_air.loss = loss;
  o.chip_air.bit_error = bit_error;
  o.chip_air.seed = 3;
  o.peer_air.loss = loss;
  o.peer_air.seed = 4;
  Rig rig(o);
  if (!rig.ok()) {
    state.SkipWithError("module not loaded");
    return;
  }
  const int packets = 200;
  std::vector<uint8_t> body(300, 0x3C);
  int64_t sent = 0, acked = 0;
  double secs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < packets; ++i) {
      if (rig.send(2, body, true).rc != 0) {
        state.SkipWithError("send failed");
        return;
      }
      vantrx_ack_list l = ack_list(rig.fd, kAckCode[2]);
      ++sent;
      if ((l.ack_history & 1u) != 0) ++acked;
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  double expected = (1 - loss) * (1 - bit_error) * (1 - loss);
  state.counters["ack_ratio"] = double(acked) / double(sent) / expected;
  state.counters["packets_per_s"] = secs > 0 ? double(acked) / secs : 0;
}
BENCHMARK(BM_LossyDelivery)->Arg(0)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
