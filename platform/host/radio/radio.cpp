#include "radio.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "air_packet.h"

namespace camd::radio {


using air::AirHeader;
using air::AirKind;

Radio::Radio(const air::AirConfig &config, size_t rx_fifo_packets)
    : config_(config),
      rx_capacity_(rx_fifo_packets == 0 ? 1 : rx_fifo_packets),
      link_(std::make_unique<air::AirLink>(config.air, config.port)) {
  link_->set_peer(config.peer_port);
  worker_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "radio_slots");
    worker();
  });
  link_->start([this](std::span<const uint8_t> d) { return on_datagram(d); });
}

Radio::~Radio() {
  link_->stop();
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

void Radio::attach(chip::ChipLines *sink) {
  std::lock_guard lk(line_mu_);
  sink_ = sink;
}

bool Radio::line_locked() const {
  if (held_) return false;
  return (status_ & (kStatusTxSlot | kStatusAck | kStatusNack)) != 0 || !rx_fifo_.empty() ||
         (time_status_ & kTimeBeacon) != 0;
}

bool Radio::interrupt_active() const {
  std::lock_guard lk(mu_);
  return line_locked();
}

void Radio::update_line() {
  chip::ChipLines *moved = nullptr;
  {
    std::lock_guard ll(line_mu_);
    bool level;
    {
      std::lock_guard lk(mu_);
      level = line_locked();
    }
    if (level == line_state_) return;
    line_state_ = level;
    if (sink_ == nullptr) return;
    sink_->set_interrupt(level);
    moved = sink_;
  }
  // Lines outlive the radio (attach), so the sink is still there.
  moved->interrupt_settled();
}

void Radio::clear_locked() {
  mode_ = Mode::kNone;
  status_ = 0;
  time_status_ = 0;
  config3_ = 0;
  fifo_ctl_ = 0;
  rf_ch_ = 0;
  d_slot_ = 0;
  lmac_id_ = 0;
  slave_id_ = 0;
  slot_open_ = false;
  sent_.clear();
  reports_.clear();
  rx_fifo_.clear();
  rx_cursor_ = 0;
}

void Radio::reset(bool held) {
  {
    std::lock_guard lk(mu_);
    if (held && !held_) clear_locked();
    held_ = held;
  }
  cv_.notify_all();
  update_line();
}

uint32_t Radio::slot_us() const {
  std::lock_guard lk(mu_);
  if (config_.slot_us != 0) return config_.slot_us;
  return d_slot_ != 0 ? d_slot_ : kDefaultSlotUs;
}

std::optional<uint32_t> Radio::read_register(uint8_t reg) {
  std::lock_guard lk(mu_);
  switch (reg) {
    case kRegStatus:
      return uint32_t(status_ | (rx_fifo_.empty() ? 0 : kStatusRx));
    case kRegTimeStatus:
      return time_status_;
    case kRegConfig3: {
      uint32_t v = config3_;
      if (mode_ != Mode::kNone && !slot_open_) v |= mode_ == Mode::kTx ? kConfig3TxMode : kConfig3RxMode;
      return v;
    }
    case kRegRxFifoCtl:
      return fifo_ctl_;
    default:
      return std::nullopt;
  }
}

void Radio::register_written(uint8_t reg, uint32_t value, unsigned len) {
  (void)len;
  bool wake = false;
  {
    std::lock_guard lk(mu_);
    switch (reg) {
      case kRegStatus:
        status_ &= uint8_t(~value);
        if ((value & kStatusTxSlot) != 0) slot_open_ = false;
        if ((value & (kStatusAck | kStatusNack)) != 0) {
          present_report_locked();
          // A slot may wait for the report just taken.
          if (!reports_owed_locked()) wake = wake_worker_locked(next_slot_);
        }
        break;
      case kRegTimeStatus:
        time_status_ &= uint8_t(~value);
        break;
      case kRegConfig3:
        config3_ = value & ~uint32_t(kConfig3ModeMask);
        break;
      case kRegConfig4: {
        Mode m = (value & kConfig4TxMode) != 0 ? Mode::kTx : Mode::kRx;
        if (mode_ == Mode::kNone) {
          next_slot_ = Clock::now();
          wake = wake_worker_locked(next_slot_);
        }
        mode_ = m;
        break;
      }
      case kRegRxFifoCtl:
        if ((value & kRxFifoFlushBits) != 0) {
          stats_.rx_flushed += rx_fifo_.size();
          rx_fifo_.clear();
          rx_cursor_ = 0;
        }
        fifo_ctl_ = uint8_t(value);
        break;
      case kRegRfCh:
        rf_ch_ = uint8_t(value);
        break;
      case kRegDSlot:
        d_slot_ = value & 0xFFFF;
        break;
      case kRegLmacId:
        lmac_id_ = value;
        break;
      case kRegSlaveId:
        slave_id_ = value;
        break;
      default:
        break;
    }
  }
  if (wake) cv_.notify_all();
  update_line();
}

Radio::Clock::duration Radio::ack_timeout() const {
  if (config_.ack_timeout_us != 0) return std::chrono::microseconds(config_.ack_timeout_us);
  air::AirSettings s = link_->settings();
  return link_->air_time(air::AirLink::kAckAirBytes) + 2 * std::chrono::microseconds(s.delay_us) +
         std::chrono::microseconds(slot_us() / 2);
}

void Radio::tx_fifo_write(std::span<const uint8_t> bytes) {
  std::unique_lock lk(mu_);
  if (held_) return;
  if (bytes.size() < sizeof(air::AirData) || air::phy_length(bytes.data()) < air::kMinAirLength) {
    ++stats_.tx_bad;
    reports_.push_back(false);
    present_report_locked();
    lk.unlock();
    update_line();
    return;
  }
  air::AirData hdr;
  std::memcpy(&hdr, bytes.data(), sizeof(hdr));
  size_t body_len = air::phy_length(hdr.phy) - air::kMacLen;
  std::vector<uint8_t> body(body_len, 0);
  size_t have = bytes.size() - sizeof(hdr);
  size_t take = have < body_len ? have : body_len;
  // An air body may be empty: an empty vector has no storage to copy into.
  if (take > 0) std::memcpy(body.data(), bytes.data() + sizeof(hdr), take);

  AirHeader h{};
  h.rf_channel = rf_ch_;
  uint32_t dst = air::mac_dst(hdr.mac);
  bool ack_request = (hdr.phy[0] & air::kPhyAckRequest) != 0;
  h.flags = ack_request ? air::kAirFlagAckRequest : 0;
  h.seq = ++tx_seq_;
  h.src_id = lmac_id_;
  h.dst_id = dst;
  ++stats_.tx_packets;
  std::vector<uint8_t> d = air::build_data(h, hdr, body);
  // The packet waits for its report before it goes on the air: the far end's
  // answer can come back before this thread runs again, and must find it. Its
  // times are known once the air has taken it; until then nothing settles it,
  // and no slot opens (see worker()).
  Sent sent;
  sent.seq = h.seq;
  sent.answered = dst != 0;
  sent_.push_back(sent);
  lk.unlock();
  Clock::duration wait = ack_timeout();
  air::AirLink::Transmission tx = link_->send(std::move(d));
  lk.lock();
  for (Sent &s : sent_) {
    if (s.seq == h.seq) {
      s.timed = true;
      s.on_air = tx.on_air;
      s.tx_end = tx.end;
      s.deadline = tx.end + wait;
      break;
    }
  }
  bool wake = !sent_.empty() && wake_worker_locked(report_due_locked());
  lk.unlock();
  if (wake) cv_.notify_all();
}

uint8_t Radio::rx_fifo_read() {
  std::lock_guard lk(mu_);
  if (rx_fifo_.empty()) return 0;
  const std::vector<uint8_t> &p = rx_fifo_.front();
  if (rx_cursor_ >= p.size()) {
    ++rx_cursor_;
    return 0;
  }
  return p[rx_cursor_++];
}

void Radio::rx_fifo_read_end(size_t count) {
  {
    std::lock_guard lk(mu_);
    if (count > 0 && !rx_fifo_.empty() && rx_cursor_ > 0) rx_fifo_.pop_front();
    rx_cursor_ = 0;
  }
  update_line();
}

bool Radio::on_datagram(std::span<const uint8_t> d) {
  auto h = air::parse_header(d);
  if (!h) {
    std::lock_guard lk(mu_);
    ++stats_.rx_bad;
    return false;
  }
  bool ack = false;
  if (AirKind(h->kind) == AirKind::kData) {
    ack = on_data(d, *h);
  } else {
    on_answer(*h);
  }
  update_line();
  return ack;
}

// The far end's answer to a sent packet. Answers come in the order the packets
// were sent, so an older packet still without one was lost on the way.
void Radio::on_answer(const AirHeader &h) {
  bool wake = false;
  {
    std::lock_guard lk(mu_);
    if (held_ || (lmac_id_ != 0 && h.dst_id != lmac_id_)) return;
    auto it = std::find_if(sent_.begin(), sent_.end(), [&](const Sent &s) { return s.seq == h.seq; });
    if (it == sent_.end() || !it->answered || it->answer) return;
    it->answer = AirKind(h.kind);
    it->ack_arrival = air::from_air_ns(h.arrival_ns);
    for (auto older = sent_.begin(); older != it; ++older)
      if (older->answered && !older->answer) older->answer = AirKind::kNoAck;
    settle_reports_locked(Clock::now());
    wake = !sent_.empty() && wake_worker_locked(report_due_locked());
  }
  if (wake) cv_.notify_all();
}

bool Radio::on_data(std::span<const uint8_t> d, const AirHeader &h) {
  air::DataPacket p = air::parse_data(d);
  std::unique_lock lk(mu_);
  bool for_me = h.dst_id == 0 || (lmac_id_ == 0 && slave_id_ == 0) || h.dst_id == lmac_id_ ||
                h.dst_id == slave_id_;
  if (held_ || mode_ == Mode::kNone || h.rf_channel != rf_ch_ || !for_me) {
    ++stats_.rx_ignored;
    return false;
  }
  uint32_t air_len = air::phy_length(p.hdr.phy);
  uint32_t rx_len = air_len + air::kCrcLen;
  if (rx_len > air::kMaxAirLength) {
    ++stats_.rx_bad;
    return false;
  }
  if (rx_fifo_.size() >= rx_capacity_) {
    ++stats_.rx_overflow;
    return false;
  }
  bool hec = air::hec_bad(p);
  bool crc = air::crc_bad(p);
  uint8_t type = air::mac_type(p.hdr.mac);
  std::vector<uint8_t> rec(air::kPhyLen + air::kMacLen + p.body.size() + air::kCrcLen, 0);
  rec[0] = uint8_t(air::kRxPayload | (hec ? air::kRxHecError : 0) | (crc ? air::kRxCrcError : 0) |
                   (type & air::kRxTypeMask));
  rec[1] = uint8_t((air::phy_mode(p.hdr.phy) << 4) | ((rx_len >> 8) & 0x0F));
  rec[2] = uint8_t(rx_len);
  rec[3] = h.rf_channel;
  rec[6] = uint8_t(slot_num_ >> 8);
  rec[7] = uint8_t(slot_num_);
  std::memcpy(rec.data() + air::kPhyLen, p.hdr.mac, air::kMacLen);
  if (!p.body.empty()) std::memcpy(rec.data() + air::kPhyLen + air::kMacLen, p.body.data(), p.body.size());
  rec[rec.size() - 2] = uint8_t(p.crc >> 8);
  rec[rec.size() - 1] = uint8_t(p.crc);
  rx_fifo_.push_back(std::move(rec));
  ++stats_.rx_packets;
  if (type == 0) {
    // A beacon: the chip has found its master again, and transmits that a
    // link loss held may go.
    time_status_ |= kTimeBeacon;
    config3_ &= ~uint32_t(kConfig3LinkLost);
    ++stats_.beacons;
  }
  // Every unicast packet to this chip that came intact is acknowledged, with
  // the ACK request or without: its sender's report tells what arrived.
  bool ack = h.dst_id != 0 && !hec && !crc && (h.dst_id == lmac_id_ || h.dst_id == slave_id_);
  if (ack) ++stats_.acks_sent;
  return ack;
}

// When the oldest sent packet's report is due, judged on the air's time: a
// broadcast packet (nobody answers it) when its transmission ends; an ACK when
// it arrives, if that is inside the ACK window; every other fate (lost,
// refused, an ACK after the window) at the end of the window. max while its
// fate is not known yet.
Radio::Clock::time_point Radio::report_due_locked() const {
  const Sent &s = sent_.front();
  if (!s.timed) return Clock::time_point::max();
  if (!s.answered) return s.tx_end;
  if (s.on_air && s.answer == AirKind::kAck && s.ack_arrival <= s.deadline) return s.ack_arrival;
  if (!s.on_air || s.answer) return s.deadline;
  // No answer yet: it is on its way, unless the far end stopped.
  return s.deadline + kAnswerWait;
}

// Moves the sent packets whose report is due, oldest first, into the reports.
void Radio::settle_reports_locked(Clock::time_point now) {
  while (!sent_.empty()) {
    Clock::time_point due = report_due_locked();
    if (due > now) break;
    const Sent &s = sent_.front();
    bool ack = !s.answered || (s.on_air && s.answer == AirKind::kAck && s.ack_arrival <= s.deadline);
    reports_.push_back(ack);
    sent_.pop_front();
  }
  present_report_locked();
}

void Radio::set_reporting(bool on) {
  {
    std::lock_guard lk(mu_);
    reporting_ = on;
  }
  cv_.notify_all();
}

void Radio::present_report_locked() {
  if (!reporting_) {
    reports_.clear();
    return;
  }
  if ((status_ & (kStatusAck | kStatusNack)) != 0 || reports_.empty()) return;
  bool ack = reports_.front();
  reports_.pop_front();
  status_ |= ack ? kStatusAck : kStatusNack;
  if (ack) {
    ++stats_.acks;
  } else {
    ++stats_.nacks;
  }
}

RadioStats Radio::stats() const {
  std::lock_guard lk(mu_);
  return stats_;
}

bool Radio::reports_owed_locked() const {
  return !sent_.empty() || !reports_.empty() || (status_ & (kStatusAck | kStatusNack)) != 0;
}

// Whether the worker must be woken to act at `when`: it sleeps until its own
// next instant otherwise, and every wake-up costs the host a thread switch.
bool Radio::wake_worker_locked(Clock::time_point when) const { return when < worker_wake_; }

// The slot clock. A slot opens only once every packet sent before it has its
// report settled and taken (its ACK or NACK bit cleared): the ACK window ends
// inside the slot, and the report is read before the next slot, as on a real
// chip, however late the threads that carry the packet, its answer and the
// driver's status reads run. A late thread makes a late slot, never a report
// that comes after the driver has counted its packet out.
void Radio::worker() {
  std::unique_lock lk(mu_);
  while (!stopping_) {
    worker_wake_ = Clock::time_point::min();  // awake: nobody needs to wake it
    Clock::time_point now = Clock::now();
    size_t before = reports_.size() + sent_.size();
    uint8_t st = status_;
    settle_reports_locked(now);
    bool changed = st != status_ || before != reports_.size() + sent_.size();
    bool reports_owed = reports_owed_locked();
    if (!held_ && mode_ != Mode::kNone && next_slot_ <= now && !reports_owed) {
      uint32_t us = config_.slot_us != 0 ? config_.slot_us : (d_slot_ != 0 ? d_slot_ : kDefaultSlotUs);
      next_slot_ += std::chrono::microseconds(us);
      if (next_slot_ <= now) next_slot_ = now + std::chrono::microseconds(us);
      status_ |= kStatusTxSlot;
      slot_open_ = true;
      ++slot_num_;
      ++stats_.slots;
      changed = true;
    }
    if (changed) {
      lk.unlock();
      update_line();
      lk.lock();
      continue;
    }
    // The next slot is due at its time; one already due waits for the
    // reports, whose clearing wakes the worker.
    Clock::time_point wake = Clock::time_point::max();
    if (!held_ && mode_ != Mode::kNone && (!reports_owed || next_slot_ > now)) wake = next_slot_;
    if (!sent_.empty()) wake = std::min(wake, report_due_locked());
    worker_wake_ = wake;
    if (wake == Clock::time_point::max()) {
      cv_.wait(lk);
    } else {
      cv_.wait_until(lk, wake);
    }
  }
}

}  // namespace camd::radio
