#pragma once
// The master's side of pairing: SYS pairing beacons until the camera answers
// with the same session, then the master's USER data until the camera's USER
// data came. No threads, no air: RfMaster sends what this asks for.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "air_packet.h"

namespace camd::recsim {

class MasterPairing {
 public:
  using Clock = std::chrono::steady_clock;

  // What a heard pairing packet was.
  enum class Heard { kIgnored, kAnswered, kUserData, kMismatch };

  void start(uint8_t id_group, std::vector<uint8_t> user_data, uint32_t session_id, uint16_t seqn);
  void stop();
  bool active() const { return active_; }
  uint8_t id_group() const { return group_; }
  uint32_t session_id() const { return session_; }
  bool answered() const { return answered_; }

  // The packet to send now (nullopt: nothing due). period: between repeats.
  std::optional<air::AirPairing> due(Clock::time_point now, Clock::duration period);
  // A pairing packet heard on the pairing channel.
  Heard on_packet(const air::AirPairing &p);
  // The camera's USER data, oldest first.
  std::optional<std::vector<uint8_t>> take_data();

  // A pairing packet with the given fields (data cut to 64 bytes; the length
  // field is taken as given).
  static air::AirPairing packet(uint32_t session_id, uint8_t command, uint8_t kind, uint16_t seqn,
                                const std::vector<uint8_t> &data, uint16_t data_length);

 private:
  bool active_ = false;
  uint8_t group_ = 0;
  uint32_t session_ = 0;
  uint16_t seqn_ = 0;
  bool answered_ = false;
  bool got_data_ = false;
  std::vector<uint8_t> user_data_;
  Clock::time_point next_{};
  std::deque<std::vector<uint8_t>> received_;
};

}  // namespace camd::recsim
