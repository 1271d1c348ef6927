/*
 * Plays the master of the radio link on a thread of its own. In each round loop() lets
 * tick_locked() send what is due and settle earlier polls, then waits briefly for a packet and
 * passes it to heard_locked(). The public calls share stations, pending polls and pairing state
 * with that thread under mu_, which the methods ending in _locked expect to be held. Events and
 * payloads are gathered under the lock and handed out after its release, so a callback can call
 * methods that take it. An acknowledged poll brings a link up; silence, STOP, BREAK or a power
 * switch takes it down.
 */
#include "rf_master.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace camd::recsim {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kIdleWait{20};  // longest wait for the air between duties

std::vector<uint8_t> mgmt_body(uint16_t command, uint16_t seqn, int slot_index, uint8_t slot_flags) {
  air::AirMgmt m{command, seqn, static_cast<uint8_t>(slot_index), slot_flags};
  // Only a POLL goes out whole, with slot index and flags; other commands are cut to the short
  // form.
  size_t len = command == uint16_t(air::MgmtCommand::kPoll) ? sizeof(m) : air::kMgmtShortLen;
  std::vector<uint8_t> body(len);
  std::memcpy(body.data(), &m, len);
  return body;
}

// Low byte first: 0x34 0x12 gives 0x1234.
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool is_data(uint8_t type) {
  return type == uint8_t(air::AirType::kVideo) || type == uint8_t(air::AirType::kAudio) ||
         type == uint8_t(air::AirType::kSmsg);
}

}  // namespace

RfMaster::RfMaster(const MasterSettings &settings, uint16_t local_port)
    : settings_(settings), radio_(settings.id, settings.air, local_port) {}

RfMaster::~RfMaster() { stop(); }

void RfMaster::set_event_sink(EventSink sink) {
  std::lock_guard lk(mu_);
  sink_ = std::move(sink);
}

void RfMaster::set_data_handler(DataHandler handler) {
  std::lock_guard lk(mu_);
  data_handler_ = std::move(handler);
}

void RfMaster::add_station(uint32_t id) {
  std::lock_guard lk(mu_);
  // A fifth station or a known id is ignored without notice. The slot index is the number of
  // stations before it, so the third one added gets 2.
  if (stations_.size() >= 4 || stations_.count(id) != 0) return;
  Station st;
  st.view.id = id;
  st.view.slot_index = static_cast<int>(stations_.size());
  st.seqn = static_cast<uint16_t>(std::random_device{}());
  stations_.emplace(id, st);
}

void RfMaster::start() {
  // A second start() while the thread runs does nothing; after stop() the master can be started
  // again.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { loop(); });
}

void RfMaster::stop() {
  running_ = false;
  // The loop sees the flag after at most one idle wait and the callbacks in hand. Must not be
  // called from a callback running on the master's thread, which would then join itself.
  if (thread_.joinable()) thread_.join();
}

void RfMaster::set_beacons(bool on) {
  std::lock_guard lk(mu_);
  beacons_ = on;
}

void RfMaster::set_polls(bool on) {
  std::lock_guard lk(mu_);
  polls_ = on;
}

void RfMaster::set_poll_period(uint32_t ms) {
  std::lock_guard lk(mu_);
  settings_.poll_period_ms = ms;
  // Clearing the due time makes the next tick poll at once, so a shorter period need not wait for
  // the old one to run out.
  next_poll_ = {};
}

void RfMaster::set_acks(bool on) {
  std::lock_guard lk(mu_);
  acks_ = on;
  radio_.set_auto_ack(acks_ && powered_);
}

void RfMaster::set_powered(bool on) {
  Events ev;
  {
    std::lock_guard lk(mu_);
    if (powered_ == on) return;
    powered_ = on;
    radio_.set_auto_ack(acks_ && powered_);
    // Links fall here without a kLinkDown event; the sink learns of it only through kPower.
    for (auto &[id, st] : stations_) st.view.linked = false;
    // Polls still waiting are forgotten, counted neither as acknowledged nor as lost.
    pending_.clear();
    next_beacon_ = next_poll_ = {};
    ev.push_back({MasterEventKind::kPower, 0, on ? 1u : 0u});
  }
  emit(ev);
}

uint32_t RfMaster::send_mgmt_locked(Station &st, uint16_t command, Events &ev, MasterEventKind kind) {
  uint16_t seqn = st.seqn++;
  air::PeerSendOptions o;
  o.ack_request = true;
  o.phy_mode = 10;
  uint32_t seq = radio_.send_packet(uint8_t(air::AirType::kMgmt), st.view.id,
                                    mgmt_body(command, seqn, st.view.slot_index, settings_.slot_flags), o);
  ev.push_back({kind, st.view.id, uint32_t(st.view.slot_index), seqn});
  return seq;
}

void RfMaster::link_down_locked(Station &st, Events &ev, uint32_t why) {
  // Reports a fall once: STOP to a station that is already down sends the packet but adds no link
  // event.
  if (!st.view.linked) return;
  st.view.linked = false;
  ev.push_back({MasterEventKind::kLinkDown, st.view.id, why});
}

uint32_t RfMaster::send_stop(uint32_t station) {
  Events ev;
  uint32_t seq = 0;
  {
    std::lock_guard lk(mu_);
    auto it = stations_.find(station);
    if (it == stations_.end()) return 0;
    seq = send_mgmt_locked(it->second, uint16_t(air::MgmtCommand::kStop), ev, MasterEventKind::kStop);
    // The link counts as ended as soon as the packet is sent, whether or not it is acknowledged.
    // Polling goes on, so a later acknowledged POLL brings the link up again.
    link_down_locked(it->second, ev, kDownSent);
  }
  emit(ev);
  return seq;
}

uint32_t RfMaster::send_break(uint32_t station) {
  Events ev;
  uint32_t seq = 0;
  {
    std::lock_guard lk(mu_);
    auto it = stations_.find(station);
    if (it == stations_.end()) return 0;
    seq = send_mgmt_locked(it->second, uint16_t(air::MgmtCommand::kBreak), ev, MasterEventKind::kBreak);
    link_down_locked(it->second, ev, kDownSent);
  }
  emit(ev);
  return seq;
}

uint32_t RfMaster::send_data(uint8_t type, uint32_t dst, std::span<const uint8_t> payload, bool need_ack) {
  std::vector<uint8_t> body(air::kDataPrefixLen + payload.size());
  // The length field counts its own prefix as well as the payload, and heard_locked() reads it the
  // same way. It has 16 bits, so prefix and payload together must not exceed 65535 bytes.
  uint16_t field = static_cast<uint16_t>(body.size());
  body[0] = uint8_t(field);
  body[1] = uint8_t(field >> 8);
  std::copy(payload.begin(), payload.end(), body.begin() + air::kDataPrefixLen);
  air::PeerSendOptions o;
  o.ack_request = need_ack;
  return radio_.send_packet(type, dst, body, o);
}

void RfMaster::start_pairing(uint8_t id_group, std::vector<uint8_t> user_data, uint32_t session) {
  std::lock_guard lk(mu_);
  std::random_device rd;
  if (session == 0) session = rd() | 1u;  // never 0: 0 means "none yet" to the camera
  pairing_.start(id_group, std::move(user_data), session, static_cast<uint16_t>(rd()));
  radio_.listen(air::kPairingChannel);
}

void RfMaster::stop_pairing() {
  std::lock_guard lk(mu_);
  pairing_.stop();
  radio_.listen(0);
  // Beacons and polls paused during the pairing; with their due times cleared, both go out again
  // at the next tick if enabled.
  next_beacon_ = next_poll_ = {};
}

bool RfMaster::pairing_answered() const {
  std::lock_guard lk(mu_);
  return pairing_.answered();
}

uint32_t RfMaster::pairing_session() const {
  std::lock_guard lk(mu_);
  return pairing_.session_id();
}

std::optional<std::vector<uint8_t>> RfMaster::take_pairing_data() {
  std::lock_guard lk(mu_);
  return pairing_.take_data();
}

// Sends the caller's packet as it stands, without consulting or changing the running pairing, its
// statistics or its events.
uint32_t RfMaster::send_pairing(const air::AirPairing &p, uint8_t id_group) {
  air::PeerSendOptions o;
  o.rf_channel = air::kPairingChannel;
  o.src = air::pairing_master_id(id_group);
  const auto *b = reinterpret_cast<const uint8_t *>(&p);
  return radio_.send_packet(uint8_t(air::AirType::kBeacon), 0, std::span<const uint8_t>(b, sizeof(p)), o);
}

std::optional<StationView> RfMaster::station(uint32_t id) const {
  std::lock_guard lk(mu_);
  auto it = stations_.find(id);
  if (it == stations_.end()) return std::nullopt;
  return it->second.view;
}

MasterStats RfMaster::stats() const {
  std::lock_guard lk(mu_);
  return stats_;
}

// Must be called without mu_ held. The sink is copied under the lock and called outside it, so one
// replaced meanwhile may still receive this batch. The list is emptied for reuse by the loop.
void RfMaster::emit(Events &ev) {
  EventSink sink;
  {
    std::lock_guard lk(mu_);
    sink = sink_;
  }
  if (sink)
    for (const MasterEvent &e : ev) sink(e);
  ev.clear();
}

// ---- the master's thread --------------------------------------------------------

void RfMaster::loop() {
  Events ev;
  Deliveries out;
  while (running_) {
    Clock::time_point wake;
    {
      std::lock_guard lk(mu_);
      wake = tick_locked(Clock::now(), ev);
    }
    emit(ev);
    auto wait = std::chrono::duration_cast<milliseconds>(wake - Clock::now());
    // If the callbacks took longer than the time left, the difference is negative and is raised to
    // 0: the radio is asked without waiting and the next tick comes at once.
    wait = std::clamp(wait, milliseconds(0), kIdleWait);
    std::optional<air::AirPeer::Heard> h = radio_.wait_packet(wait);
    if (!h) continue;
    {
      std::lock_guard lk(mu_);
      // With the power off a packet is still taken from the radio, then dropped.
      if (powered_) heard_locked(*h, Clock::now(), ev, out);
    }
    emit(ev);
    // Runs after emit(), so the sink hears of a data packet before the handler gets its payload.
    for (auto &deliver : out) deliver();
    out.clear();
  }
}

RfMaster::Clock::time_point RfMaster::tick_locked(Clock::time_point now, Events &ev) {
  Clock::time_point wake = now + kIdleWait;
  if (!powered_) return wake;
  // Pairing takes the place of beacons and polls. Earlier polls are still settled and links still
  // age below, so a silent station times out during a long pairing.
  if (pairing_.active()) {
    milliseconds period(settings_.pairing_period_ms);
    if (auto p = pairing_.due(now, period)) {
      air::PeerSendOptions o;
      o.rf_channel = air::kPairingChannel;
      o.src = air::pairing_master_id(pairing_.id_group());
      const auto *b = reinterpret_cast<const uint8_t *>(&*p);
      radio_.send_packet(uint8_t(air::AirType::kBeacon), 0, std::span<const uint8_t>(b, sizeof(*p)), o);
      if (p->kind == air::kPairingSys) {
        ++stats_.pairing_beacons;
        ev.push_back({MasterEventKind::kPairingBeacon, 0, p->session_id, 0, pairing_.id_group()});
      } else {
        ev.push_back({MasterEventKind::kPairingUserSent, 0, p->data_length});
      }
    }
    wake = std::min(wake, now + period);
  } else {
    if (beacons_ && now >= next_beacon_) {
      beacon_locked(ev);
      // Counted from now, not from the missed due time: with a period of 100 ms, a tick at 107
      // sets the next beacon to 207, so a delay never leads to a burst.
      next_beacon_ = now + milliseconds(settings_.broadcast_period_ms);
    }
    if (polls_ && now >= next_poll_) {
      poll_round_locked(now, ev);
      next_poll_ = now + milliseconds(settings_.poll_period_ms);
    }
    if (beacons_) wake = std::min(wake, next_beacon_);
    if (polls_) wake = std::min(wake, next_poll_);
  }
  settle_polls_locked(now, ev);
  check_links_locked(now, ev);
  count_air_loss_locked(ev);
  return wake;
}

void RfMaster::beacon_locked(Events &ev) {
  uint16_t slot = slot_num_++;
  radio_.send_beacon(0, slot);
  ++stats_.beacons;
  ev.push_back({MasterEventKind::kBeacon, 0, slot});
}

void RfMaster::poll_round_locked(Clock::time_point now, Events &ev) {
  for (auto &[id, st] : stations_) {
    // Read before send_mgmt_locked() moves it on: if it is 7, the POLL carries 7, the station goes
    // on to 8, and a later kPollLost names 7.
    uint16_t seqn = st.seqn;
    uint32_t seq = send_mgmt_locked(st, uint16_t(air::MgmtCommand::kPoll), ev, MasterEventKind::kPoll);
    pending_.push_back({seq, id, seqn, now});
    ++st.view.polls;
    ++stats_.polls;
  }
}

void RfMaster::settle_polls_locked(Clock::time_point now, Events &ev) {
  auto wait = milliseconds(settings_.poll_ack_wait_ms);
  // The predicate also does the bookkeeping, and returning true removes the poll. With a wait of
  // 30 ms, a poll without an answer stays at 10 ms and is lost at 30; a negative answer makes it
  // lost at once.
  std::erase_if(pending_, [&](const PendingPoll &p) {
    auto it = stations_.find(p.station);
    if (it == stations_.end()) return true;
    Station &st = it->second;
    std::optional<bool> answer = radio_.wait_answer(p.seq, milliseconds(0));
    if (answer == std::optional<bool>(true)) {
      ++st.view.polls_acked;
      st.last_heard = now;
      if (!st.view.linked) {
        st.view.linked = true;
        ev.push_back({MasterEventKind::kLinkUp, p.station});
      }
      return true;
    }
    // Not acknowledged (refused, damaged or lost on the air), or no answer in time.
    if (!answer && now - p.sent < wait) return false;
    ++stats_.polls_lost;
    ev.push_back({MasterEventKind::kPollLost, p.station, 0, p.seqn});
    return true;
  });
}

void RfMaster::check_links_locked(Clock::time_point now, Events &ev) {
  auto timeout = milliseconds(settings_.link_timeout_ms);
  for (auto &[id, st] : stations_)
    if (st.view.linked && now - st.last_heard > timeout) link_down_locked(st, ev, kDownNotHeard);
}

void RfMaster::count_air_loss_locked(Events &ev) {
  uint64_t lost = radio_.link().counters().lost;
  // The counter is a running total, so the event carries the growth since the last tick: 12 after
  // 9 reports 3.
  if (lost > air_lost_) ev.push_back({MasterEventKind::kAirLoss, 0, uint32_t(lost - air_lost_)});
  air_lost_ = lost;
}

void RfMaster::heard_locked(const air::AirPeer::Heard &h, Clock::time_point now, Events &ev, Deliveries &out) {
  // A damaged packet is dropped before its source is read, so it cannot keep a link alive.
  if (h.hec_bad || h.crc_bad) return;
  if (h.type == uint8_t(air::AirType::kBeacon)) {
    // Handled before the station lookup, because a camera being paired need not be a station yet.
    heard_pairing_locked(h, ev);
    return;
  }
  auto it = stations_.find(h.src);
  if (it == stations_.end()) return;
  Station &st = it->second;
  if (h.type == uint8_t(air::AirType::kMgmt)) {
    heard_mgmt_locked(st, h, now, ev);
    return;
  }
  if (!is_data(h.type) || h.body.size() < air::kDataPrefixLen) return;
  size_t field = le16(h.body.data());
  // The field includes the prefix, so a smaller value is malformed, and one beyond the body would
  // read past its end. Bytes after the stated length are ignored.
  if (field < air::kDataPrefixLen || field > h.body.size()) return;
  // Refreshes a link that is up but does not raise one: only an acknowledged POLL does that.
  st.last_heard = now;
  ++st.view.data_packets;
  ++stats_.data_packets;
  ev.push_back({MasterEventKind::kData, h.src, uint32_t(field - air::kDataPrefixLen), 0, h.type});
  if (data_handler_) {
    auto payload = std::make_shared<std::vector<uint8_t>>(h.body.begin() + air::kDataPrefixLen,
                                                          h.body.begin() + static_cast<long>(field));
    // The delivery runs after the lock is released, so it carries its own copies of the handler
    // and the payload.
    out.push_back([handler = data_handler_, type = h.type, src = h.src, payload] { handler(type, src, *payload); });
  }
}

void RfMaster::heard_mgmt_locked(Station &st, const air::AirPeer::Heard &h, Clock::time_point now, Events &ev) {
  if (h.body.size() < air::kMgmtShortLen) return;
  uint16_t command = le16(h.body.data());
  uint16_t seqn = le16(h.body.data() + 2);
  // Any management packet long enough counts as a sign of life, though only TOUCH is counted and
  // reported.
  st.last_heard = now;
  if (command == uint16_t(air::MgmtCommand::kTouch)) {
    ++st.view.touches;
    ++stats_.touches;
    ev.push_back({MasterEventKind::kTouch, st.view.id, 0, seqn});
  }
}

void RfMaster::heard_pairing_locked(const air::AirPeer::Heard &h, Events &ev) {
  if (h.body.size() < sizeof(air::AirPairing)) return;
  air::AirPairing p;
  // Copied into a struct instead of cast in place, since the body's bytes need not be aligned for
  // it.
  std::memcpy(&p, h.body.data(), sizeof(p));
  switch (pairing_.on_packet(p)) {
    case MasterPairing::Heard::kAnswered:
      ev.push_back({MasterEventKind::kPairingAnswered, 0, p.session_id});
      break;
    case MasterPairing::Heard::kUserData:
      // Cut the same way as in MasterPairing::on_packet(), so the event gives the number of bytes
      // kept.
      ev.push_back({MasterEventKind::kPairingData, 0, std::min<uint32_t>(p.data_length, air::kPairingDataLen)});
      break;
    case MasterPairing::Heard::kMismatch:
      ev.push_back({MasterEventKind::kPairingMismatch, 0, p.session_id});
      break;
    case MasterPairing::Heard::kIgnored:
      break;
  }
}

}  // namespace camd::recsim
