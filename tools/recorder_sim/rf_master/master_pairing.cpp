/*
 * Keeps the state of the master's half of a pairing, driven by the caller with the time and the
 * packets heard. due() hands out SYS beacons until on_packet() sees a SYS response of this
 * session, then USER beacons until a USER response comes. After that nothing more is due, but the
 * pairing stays active until stop(). There is no lock here, so the caller must serialize the
 * calls.
 */
#include "master_pairing.h"

#include <algorithm>
#include <cstring>

namespace camd::recsim {

air::AirPairing MasterPairing::packet(uint32_t session_id, uint8_t command, uint8_t kind, uint16_t seqn,
                                      const std::vector<uint8_t> &data, uint16_t data_length) {
  air::AirPairing p{};
  p.session_id = session_id;
  p.data_length = data_length;
  p.command = command;
  p.seqn = seqn;
  p.kind = kind;
  if (!data.empty()) std::memcpy(p.data, data.data(), std::min(data.size(), air::kPairingDataLen));
  return p;
}

void MasterPairing::start(uint8_t id_group, std::vector<uint8_t> user_data, uint32_t session_id, uint16_t seqn) {
  active_ = true;
  group_ = id_group;
  session_ = session_id;
  seqn_ = seqn;
  answered_ = false;
  got_data_ = false;
  user_data_ = std::move(user_data);
  if (user_data_.size() > air::kPairingDataLen) user_data_.resize(air::kPairingDataLen);
  // The clock's zero lies in the past, so the first due() sends without waiting a period.
  next_ = {};
  received_.clear();
}

// Data already received stays for take_data(); only the next start() clears it.
void MasterPairing::stop() { active_ = false; }

std::optional<air::AirPairing> MasterPairing::due(Clock::time_point now, Clock::duration period) {
  if (!active_ || now < next_) return std::nullopt;
  next_ = now + period;
  if (!answered_) return packet(session_, air::kPairingBeacon, air::kPairingSys, seqn_++, {}, 0);
  if (!user_data_.empty() && !got_data_)
    return packet(session_, air::kPairingBeacon, air::kPairingUser, seqn_++, user_data_,
                  static_cast<uint16_t>(user_data_.size()));
  return std::nullopt;
}

MasterPairing::Heard MasterPairing::on_packet(const air::AirPairing &p) {
  if (!active_ || p.command != air::kPairingResponse) return Heard::kIgnored;
  if (p.session_id != session_) return Heard::kMismatch;
  if (p.kind == air::kPairingSys) {
    bool first = !answered_;
    answered_ = true;
    if (first) next_ = {};  // the USER data goes at once
    return first ? Heard::kAnswered : Heard::kIgnored;
  }
  if (p.kind != air::kPairingUser) return Heard::kIgnored;
  // The length comes off the air and may exceed the data field, so it is cut to that field's size
  // before the copy.
  size_t n = std::min<size_t>(p.data_length, air::kPairingDataLen);
  received_.emplace_back(p.data, p.data + n);
  got_data_ = true;
  return Heard::kUserData;
}

std::optional<std::vector<uint8_t>> MasterPairing::take_data() {
  if (received_.empty()) return std::nullopt;
  std::vector<uint8_t> d = std::move(received_.front());
  received_.pop_front();
  return d;
}

}  // namespace camd::recsim
