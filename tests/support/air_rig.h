#pragma once
// The camera's transceiver on the simulated air: the chip's radio half, the
// chip board that puts it behind the host kernel's SSI controller and GPIO
// lines, and a scripted peer at the far end, wired to each other.
//
// The air keeps its own time (docs/air.md, "Air time"): reports of sent
// packets and transmit slots follow the air's clock, so a test on a busy
// machine sees the same ACKs and NACKs as on an idle one, only later. A test
// therefore keeps the chip's own slot length and ACK window (the defaults
// here) and widens only its own waits.
#include <cstdint>
#include <functional>
#include <memory>

#include "air_peer.h"
#include "air_settings.h"
#include "chip_board.h"
#include "radio.h"

namespace camd::test {

struct AirRigOptions {
  uint32_t peer_id = 0x0B0B0002;
  uint32_t slot_us = 0;         // 0: the chip's own (LMAC_D_SLOT, else 5 ms)
  uint32_t ack_timeout_us = 0;  // 0: the chip's own window
  air::AirSettings chip_air;    // the chip's transmitter
  air::AirSettings peer_air;    // the peer's transmitter
};

class AirRig {
 public:
  // Makes the chip's radio half from its settings (a test may bring a variant).
  using RadioFactory = std::function<std::unique_ptr<radio::Radio>(const air::AirConfig &)>;

  explicit AirRig(const AirRigOptions &o = {}, const RadioFactory &make_radio = nullptr);
  // The peer goes first, then the board, then the radio: remove the driver before.
  ~AirRig();
  AirRig(const AirRig &) = delete;
  AirRig &operator=(const AirRig &) = delete;

  radio::Radio &radio() { return *radio_; }
  chip::ChipBoard &board() { return *board_; }
  air::AirPeer &peer() { return *peer_; }

 private:
  std::unique_ptr<radio::Radio> radio_;
  std::unique_ptr<chip::ChipBoard> board_;
  std::unique_ptr<air::AirPeer> peer_;
};

}  // namespace camd::test
