#pragma once
// What the recorder simulator's RF master reports as it happens, and the
// one-line text a person watching the link reads.
#include <cstdint>
#include <string>

namespace camd::recsim {

enum class MasterEventKind {
  kBeacon,            // value: slot number
  kPoll,              // station, value: slot index, seqn
  kPollLost,          // station, seqn: no ACK came for a POLL
  kLinkUp,            // station: a POLL was acknowledged
  kLinkDown,          // station, value: kDownNotHeard (nothing heard for the link time-out; the
                      // station was not told) or kDownSent (STOP/BREAK sent to it)
  kTouch,             // station, seqn
  kStop,              // station, seqn
  kBreak,             // station, seqn
  kData,              // station, value: payload bytes, aux: header type
  kAirLoss,           // value: packets of the master's transmitter the air lost
  kPairingBeacon,     // value: session id, aux: id group
  kPairingAnswered,   // value: session id
  kPairingUserSent,   // value: bytes
  kPairingData,       // value: bytes of the camera's USER data
  kPairingMismatch,   // value: the session id heard
  kPower,             // value: 1 on, 0 off
};

// Why a station's link went down (the value of kLinkDown).
inline constexpr uint32_t kDownNotHeard = 0;
inline constexpr uint32_t kDownSent = 1;

struct MasterEvent {
  MasterEventKind kind;
  uint32_t station = 0;
  uint32_t value = 0;
  uint16_t seqn = 0;
  uint32_t aux = 0;
};

std::string describe(const MasterEvent &e);

}  // namespace camd::recsim
