#pragma once
// For benchmarks of the RF packet path: the vantrx module loaded over the chip
// board and its radio in a fresh device root, with the scripted far end
// listening, and the process's CPU time.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "air_peer.h"
#include "chip_board.h"
#include "host_kernel.h"
#include "radio.h"
#include "fresh_root.h"
#include "vantrx_module.h"

namespace camd::bench {

inline double cpu_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct AirRig {
  host::FreshRoot root;
  std::unique_ptr<radio::Radio> radio;
  std::unique_ptr<chip::ChipBoard> board;
  std::unique_ptr<air::AirPeer> peer;

  // rate_bps 0: no air time.
  AirRig(uint32_t peer_id, uint32_t slot_us, uint32_t rate_bps) {
    air::AirConfig c;
    c.slot_us = slot_us;
    c.air.rate_bps = rate_bps;
    radio = std::make_unique<radio::Radio>(c);
    board = std::make_unique<chip::ChipBoard>(radio.get());
    air::AirSettings ps;
    ps.rate_bps = rate_bps;
    peer = std::make_unique<air::AirPeer>(peer_id, ps);
    radio->air().set_peer(peer->port());
    peer->connect(radio->air().port());
    kernel::insmod("vantrx", kmod_vantrx_init, kmod_vantrx_exit);
  }
  // Descriptors on the nodes must be closed before (by the derived rig).
  virtual ~AirRig() {
    kernel::rmmod("vantrx");
    peer.reset();
    board.reset();
    radio.reset();
  }
  AirRig(const AirRig &) = delete;
  AirRig &operator=(const AirRig &) = delete;

  // True once the far end heard n more packets.
  bool heard(int n) {
    for (int i = 0; i < n; ++i)
      if (!peer->wait_packet(std::chrono::seconds(5))) return false;
    return true;
  }
};

}  // namespace camd::bench
