#pragma once
// For benchmarks of the RF packet path: the vantrx module loaded over the chip
// board and its radio (the tests' air rig) in a fresh device root, with the
// scripted far end listening, and the process's CPU time.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "air_rig.h"  // tests/support
#include "fresh_root.h"
#include "host_kernel.h"
#include "vantrx_module.h"

namespace camd::bench {

inline double cpu_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct AirRig {
  host::FreshRoot root;
  std::unique_ptr<test::AirRig> air;
  radio::Radio *radio = nullptr;
  air::AirPeer *peer = nullptr;

  explicit AirRig(const test::AirRigOptions &o) : air(std::make_unique<test::AirRig>(o)) {
    radio = &air->radio();
    peer = &air->peer();
    kernel::insmod("vantrx", kmod_vantrx_init, kmod_vantrx_exit);
  }
  // rate_bps 0: no air time.
  AirRig(uint32_t peer_id, uint32_t slot_us, uint32_t rate_bps) : AirRig(options(peer_id, slot_us, rate_bps)) {}
  // Descriptors on the nodes must be closed before (by the derived rig).
  virtual ~AirRig() {
    kernel::rmmod("vantrx");
    air.reset();
  }
  AirRig(const AirRig &) = delete;
  AirRig &operator=(const AirRig &) = delete;

  static test::AirRigOptions options(uint32_t peer_id, uint32_t slot_us, uint32_t rate_bps) {
    test::AirRigOptions o;
    o.peer_id = peer_id;
    o.slot_us = slot_us;
    o.chip_air.rate_bps = rate_bps;
    o.peer_air.rate_bps = rate_bps;
    return o;
  }

  // True once the far end heard n more packets.
  bool heard(int n) {
    for (int i = 0; i < n; ++i)
      if (!peer->wait_packet(std::chrono::seconds(5))) return false;
    return true;
  }
};

}  // namespace camd::bench
