#include "radio.h"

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
  worker_ = std::thread([this] { worker(); });
  link_->start([this](std::span<const uint8_t> d) { on_datagram(d); });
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
  std::lock_guard ll(line_mu_);
  bool level;
  {
    std::lock_guard lk(mu_);
    level = line_locked();
  }
  if (level == line_state_) return;
  line_state_ = level;
  if (sink_ != nullptr) sink_->set_interrupt(level);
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
        if ((value & (kStatusAck | kStatusNack)) != 0) present_report_locked();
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
          wake = true;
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
  return link_->air_time(sizeof(AirHeader)) + 2 * std::chrono::microseconds(s.delay_us) +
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
  std::memcpy(body.data(), bytes.data() + sizeof(hdr), have < body_len ? have : body_len);

  AirHeader h{};
  h.rf_channel = rf_ch_;
  uint32_t dst = air::mac_dst(hdr.mac);
  bool wants_ack = (hdr.phy[0] & air::kPhyAckRequest) != 0;
  h.flags = wants_ack ? air::kAirFlagAckRequest : 0;
  h.seq = ++tx_seq_;
  h.src_id = lmac_id_;
  h.dst_id = dst;
  ++stats_.tx_packets;
  std::vector<uint8_t> d = air::build_data(h, hdr, body);
  // The packet waits for its report before it goes on the air: the far end's
  // ACK can come back before this thread runs again, and must find it. Its
  // times are known once the air has taken it; until then nothing settles it.
  sent_.push_back({h.seq, wants_ack, false, Clock::time_point::max(), Clock::time_point::max()});
  lk.unlock();
  Clock::duration wait = ack_timeout();
  Clock::time_point end = link_->send(std::move(d));
  lk.lock();
  for (Sent &s : sent_) {
    if (s.seq == h.seq) {
      s.tx_end = end;
      s.deadline = end + wait;
      break;
    }
  }
  lk.unlock();
  cv_.notify_all();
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

void Radio::on_datagram(std::span<const uint8_t> d) {
  auto h = air::parse_header(d);
  if (!h) {
    std::lock_guard lk(mu_);
    ++stats_.rx_bad;
    return;
  }
  if (AirKind(h->kind) == AirKind::kAck) {
    on_ack(*h);
  } else {
    on_data(d, *h);
  }
  update_line();
}

void Radio::on_ack(const AirHeader &h) {
  std::lock_guard lk(mu_);
  if (held_ || (lmac_id_ != 0 && h.dst_id != lmac_id_)) return;
  for (Sent &s : sent_) {
    if (s.seq == h.seq && s.wants_ack) {
      s.acked = true;
      break;
    }
  }
  settle_reports_locked(Clock::now());
}

void Radio::on_data(std::span<const uint8_t> d, const AirHeader &h) {
  air::DataPacket p = air::parse_data(d);
  std::unique_lock lk(mu_);
  bool for_me = h.dst_id == 0 || (lmac_id_ == 0 && slave_id_ == 0) || h.dst_id == lmac_id_ ||
                h.dst_id == slave_id_;
  if (held_ || mode_ == Mode::kNone || h.rf_channel != rf_ch_ || !for_me) {
    ++stats_.rx_ignored;
    return;
  }
  uint32_t air_len = air::phy_length(p.hdr.phy);
  uint32_t rx_len = air_len + air::kCrcLen;
  if (rx_len > air::kMaxAirLength) {
    ++stats_.rx_bad;
    return;
  }
  if (rx_fifo_.size() >= rx_capacity_) {
    ++stats_.rx_overflow;
    return;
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
  bool ack = (h.flags & air::kAirFlagAckRequest) != 0 && h.dst_id != 0 && !hec && !crc &&
             (h.dst_id == lmac_id_ || h.dst_id == slave_id_);
  uint32_t me = lmac_id_;
  uint8_t ch = rf_ch_;
  if (ack) ++stats_.acks_sent;
  lk.unlock();
  if (ack) link_->send(air::build_ack(ch, h.seq, me, h.src_id));
}

// Moves the sent packets whose fate is known, oldest first, into the reports.
// An ACK for a packet means the older packets still waiting will not be
// acknowledged any more: they are reported as NACK.
void Radio::settle_reports_locked(Clock::time_point now) {
  bool later_acked = false;
  for (const Sent &s : sent_) later_acked = later_acked || s.acked;
  while (!sent_.empty()) {
    Sent &s = sent_.front();
    bool done;
    bool ack;
    if (!s.wants_ack) {
      done = s.tx_end <= now || later_acked;
      ack = true;
    } else if (s.acked) {
      done = true;
      ack = true;
    } else {
      done = s.deadline <= now || later_acked;
      ack = false;
    }
    if (!done) break;
    reports_.push_back(ack);
    sent_.pop_front();
    later_acked = false;
    for (const Sent &r : sent_) later_acked = later_acked || r.acked;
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

void Radio::worker() {
  std::unique_lock lk(mu_);
  while (!stopping_) {
    Clock::time_point now = Clock::now();
    bool changed = false;
    if (!held_ && mode_ != Mode::kNone && next_slot_ <= now) {
      uint32_t us = config_.slot_us != 0 ? config_.slot_us : (d_slot_ != 0 ? d_slot_ : kDefaultSlotUs);
      next_slot_ += std::chrono::microseconds(us);
      if (next_slot_ <= now) next_slot_ = now + std::chrono::microseconds(us);
      status_ |= kStatusTxSlot;
      slot_open_ = true;
      ++slot_num_;
      ++stats_.slots;
      changed = true;
    }
    size_t before = reports_.size() + sent_.size();
    uint8_t st = status_;
    settle_reports_locked(now);
    changed = changed || st != status_ || before != reports_.size() + sent_.size();
    if (changed) {
      lk.unlock();
      update_line();
      lk.lock();
      continue;
    }
    Clock::time_point wake = Clock::time_point::max();
    if (!held_ && mode_ != Mode::kNone) wake = next_slot_;
    if (!sent_.empty()) {
      const Sent &s = sent_.front();
      Clock::time_point t = s.wants_ack ? s.deadline : s.tx_end;
      if (t < wake) wake = t;
    }
    if (wake == Clock::time_point::max()) {
      cv_.wait(lk);
    } else {
      cv_.wait_until(lk, wake);
    }
  }
}

}  // namespace camd::radio
