#pragma once
// Settings of the simulated air. A host run keeps them in the device root's
// "/etc/vantrx/air.conf" (key=value lines, '#' comments); tests set them directly.
#include <cstdint>
#include <string>

namespace camd::air {

inline constexpr const char *kAirConfFile = "/etc/vantrx/air.conf";

struct AirSettings {
  uint32_t rate_bps = 4000000;  // air data rate in bits per second; 0 = no air time
  uint32_t delay_us = 0;        // propagation delay added to every packet
  double loss = 0.0;            // probability that a packet is lost (0..1)
  double bit_error = 0.0;       // probability that a data packet gets one bit flipped
  uint32_t seed = 1;            // of the loss and bit-error draws
};

// Everything the chip model's end of the air needs.
struct AirConfig {
  AirSettings air;
  uint16_t port = 0;       // own UDP port on 127.0.0.1 (0 = any)
  uint16_t peer_port = 0;  // the far end's port (0 = none)
  uint32_t slot_us = 0;    // transmit slot length; 0 = the chip's LMAC_D_SLOT
  // How long a sent packet waits for its ACK after its transmission ended;
  // 0 = twice the delay plus half a slot.
  uint32_t ack_timeout_us = 0;
};

// Parses key=value text: rate_bps, delay_us, loss, bit_error, seed, port,
// peer_port, slot_us, ack_timeout_us. Unknown keys and malformed values are ignored (the
// default stays); `errors` (optional) counts them.
AirConfig parse_air_config(const std::string &text, int *errors = nullptr);
// Reads kAirConfFile under the device root; defaults when it is missing.
AirConfig load_air_config();

}  // namespace camd::air
