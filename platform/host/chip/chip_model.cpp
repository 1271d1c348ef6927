// Frame decoding, register file and indirect banks of the transceiver chip.
#include "chip_model.h"

#include <algorithm>

namespace camd::chip {

// Starting on the built-in null radio keeps radio_ non-null, so the frame code calls it without a
// check.
ChipModel::ChipModel() : radio_(&null_radio_) { radio_->attach(this); }

ChipModel::~ChipModel() = default;

// Runs attach under mu_, so a radio must not call the locking chip methods from there; null falls
// back to the built-in radio.
void ChipModel::set_radio(ChipRadio *radio) {
  std::lock_guard lock(mu_);
  radio_ = radio != nullptr ? radio : &null_radio_;
  radio_->attach(this);
}

// A write takes effect at deselect, not while its bytes arrive: exchange only collects them and
// finish_frame_locked acts on the whole frame. Repeating the current level does nothing, so it
// cannot restart a frame in progress.
void ChipModel::select(bool selected) {
  std::lock_guard lock(mu_);
  if (selected == selected_) return;
  selected_ = selected;
  if (selected) {
    restart_frame_locked();
    kind_ = Kind::kNone;
    pos_ = 0;
  } else if (!held_) {
    cur_.end = Clock::now();
    finish_frame_locked();
  }
}

uint8_t ChipModel::exchange(uint8_t mosi) {
  std::lock_guard lock(mu_);
  // Ignored bytes are not recorded and do not move pos_.
  if (!selected_ || held_) return 0;
  uint8_t miso = 0;
  if (pos_ == 0) {
    begin_command_locked(mosi);
  } else {
    switch (kind_) {
      case Kind::kRegRead:
        // pos_ is 1 for the first byte after the command, so a latched 0x12345678 goes out as
        // 0x78, 0x56, 0x34, 0x12 and then zeros.
        miso = pos_ <= 4 ? static_cast<uint8_t>(latched_ >> (8 * (pos_ - 1))) : 0;
        break;
      case Kind::kRxFifo:
        miso = radio_->rx_fifo_read();
        break;
      case Kind::kPortRead: {
        Port &p = port_locked(reg_);
        miso = p.rd < p.mem.size() ? p.mem[p.rd] : 0;
        // The position also moves past the end of the memory; only an LMAC_OP_MODE read or a reset
        // brings it back.
        p.rd++;
        break;
      }
      default:
        break;
    }
  }
  cur_.mosi.push_back(mosi);
  cur_.miso.push_back(miso);
  pos_++;
  return miso;
}

// Splits the command byte into direction and register: 0xA0 has bit 7 set and register 0x20, so it
// opens an RX FIFO read, while 0x1F opens a TX FIFO write.
void ChipModel::begin_command_locked(uint8_t cmd) {
  reg_ = cmd & 0x7F;
  bool read = (cmd & 0x80) != 0;
  if (read) {
    if (reg_ == kRxFifoPort) {
      kind_ = Kind::kRxFifo;
    } else if (is_port(reg_)) {
      kind_ = Kind::kPortRead;
    } else {
      kind_ = Kind::kRegRead;
      // The value is fetched once, at the command byte, so the bytes of one read belong together
      // even if the radio changes the register meanwhile.
      latched_ = read_value_locked(reg_);
      // Rewinds the positions but keeps the port contents, so the next table access starts at byte
      // 0.
      if (reg_ == kOpModeReg)
        for (auto &[r, p] : ports_) p.wr = p.rd = 0;
    }
  } else {
    // Register 0x1C is both test port and frequency table. It becomes a kTestWrite here, so the
    // port branch for kRegWrite serves only the two channel maps.
    kind_ = reg_ == kTxFifoPort ? Kind::kTxFifo : reg_ == kTestPort ? Kind::kTestWrite : Kind::kRegWrite;
  }
}

uint32_t ChipModel::read_value_locked(uint8_t reg) {
  // The radio is asked first; its answer hides the register file and the indirect banks for this
  // read.
  if (auto v = radio_->read_register(reg)) return *v;
  auto now = Clock::now();
  switch (reg) {
    case kBasebandData:
      return bank_map(Bank::kBaseband)[static_cast<uint8_t>(regs_[kBasebandReadAddr])];
    case kRfData:
      // Too early a read gives 0 rather than an error. The value is latched, so waiting within the
      // same frame does not help; a new read frame is needed.
      if (now - rf_addr_time_ < rf_settle_) return 0;
      return bank_map(Bank::kRf)[static_cast<uint8_t>(regs_[kRfReadAddr])];
    case kPmuData:
      if (now - pmu_addr_time_ < pmu_settle_) return 0;
      if (static_cast<uint8_t>(regs_[kPmuAddr]) == kPmuBoard)
        return bank_map(Bank::kPmu)[kPmuBoard] | (ac_board_ ? kPmuAcBoardBit : 0u);
      return bank_map(Bank::kPmu)[static_cast<uint8_t>(regs_[kPmuAddr])];
    default:
      return regs_[reg & 0x7F];
  }
}

// The frame in progress starts again; its buffers keep their room, so a
// frame of a packet's length costs no allocation once one was seen.
void ChipModel::restart_frame_locked() {
  cur_.mosi.clear();
  cur_.miso.clear();
  cur_.start = Clock::now();
  cur_.end = {};
}

void ChipModel::finish_frame_locked() {
  std::span<const uint8_t> body;
  // Byte 0 is the command, so a frame of one byte has an empty body and writes no register.
  if (cur_.mosi.size() > 1) body = std::span<const uint8_t>(cur_.mosi).subspan(1);
  switch (kind_) {
    case Kind::kRegWrite:
      if (!body.empty()) {
        // The register takes at most four bytes, least significant first: a body of 0x34, 0x12
        // gives value 0x1234 and len 2. A table port still receives the whole body, such as the 10
        // bytes of a channel map.
        unsigned len = static_cast<unsigned>(body.size() < 4 ? body.size() : 4);
        uint32_t value = 0;
        for (unsigned i = 0; i < len; ++i) value |= static_cast<uint32_t>(body[i]) << (8 * i);
        store_locked(reg_, value, len);
        if (is_port(reg_)) port_write_locked(reg_, body);
      }
      break;
    case Kind::kTxFifo:
      radio_->tx_fifo_write(body);
      break;
    case Kind::kRxFifo:
      radio_->rx_fifo_read_end(body.size());
      break;
    case Kind::kTestWrite:
      test_data_.assign(body.begin(), body.end());
      port_write_locked(reg_, body);
      break;
    default:
      break;
  }
  // Must be read before kind_ is cleared, as it decides how much of the frame the log keeps.
  const bool fifo = kind_ == Kind::kTxFifo || kind_ == Kind::kRxFifo;
  kind_ = Kind::kNone;
  if (!cur_.mosi.empty()) {
    if (log_.size() >= kFrameLogLimit) log_.pop_front();
    // A FIFO frame is kept as its head only: the packets themselves are the
    // radio's to show, and a log of whole packets would hold on to megabytes.
    size_t keep = fifo ? std::min(cur_.mosi.size(), kFifoLogBytes) : cur_.mosi.size();
    SpiFrame f;
    f.mosi.assign(cur_.mosi.begin(), cur_.mosi.begin() + long(keep));
    f.miso.assign(cur_.miso.begin(), cur_.miso.begin() + long(keep));
    f.start = cur_.start;
    f.end = cur_.end;
    log_.push_back(std::move(f));
  }
  restart_frame_locked();
}

void ChipModel::store_locked(uint8_t reg, uint32_t value, unsigned len) {
  // A short write changes only its low bytes: len 2 gives mask 0xFFFF and the upper half stays.
  // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
  uint32_t mask = len >= 4 ? 0xFFFFFFFFu : ((1u << (8 * len)) - 1);
  regs_[reg] = (regs_[reg] & ~mask) | (value & mask);
  auto now = Clock::now();
  switch (reg) {
    case kBasebandData: {
      uint8_t addr = static_cast<uint8_t>(regs_[kBasebandWriteAddr]);
      bank_map(Bank::kBaseband)[addr] = value;
      radio_->bank_written(Bank::kBaseband, addr, value);
      break;
    }
    case kRfData: {
      uint8_t addr = static_cast<uint8_t>(regs_[kRfWriteAddr]);
      bank_map(Bank::kRf)[addr] = value;
      // Runs after the 4 was stored, because the calibration replaces RF 31 with its result.
      if (addr == kRfVcoCal && value == 4) vco_calibrate_locked();
      radio_->bank_written(Bank::kRf, addr, value);
      break;
    }
    case kPmuData: {
      uint8_t addr = static_cast<uint8_t>(regs_[kPmuAddr]);
      bank_map(Bank::kPmu)[addr] = value;
      radio_->bank_written(Bank::kPmu, addr, value);
      break;
    }
    case kRfReadAddr:
      // The settle time of the next RF read counts from here, even when the same address is
      // written again.
      rf_addr_time_ = now;
      break;
    case kPmuAddr:
      pmu_addr_time_ = now;
      break;
    default:
      break;
  }
  // Comes last, so the radio sees the register file and banks already updated, and bank_written
  // before register_written.
  radio_->register_written(reg, value, len);
}

// Both edges are passed to the radio, but only going into reset clears state. The frame log,
// settle times, VCO settings and counters survive.
void ChipModel::set_reset(bool held) {
  std::lock_guard lock(mu_);
  if (held == held_) return;
  held_ = held;
  if (held) {
    for (auto &r : regs_) r = 0;
    for (auto &b : banks_) b.clear();
    test_data_.clear();
    ports_.clear();
    restart_frame_locked();
    kind_ = Kind::kNone;
    pos_ = 0;
  } else {
    resets_++;
    if (selected_) restart_frame_locked();  // a frame starts only with the next select
  }
  radio_->reset(held);
}

void ChipModel::on_interrupt(std::function<void(bool)> sink, std::function<void()> settled) {
  {
    std::lock_guard lock(line_mu_);
    sink_ = std::move(sink);
    settled_ = std::move(settled);
    // Hands the current level to a new sink at once, so a line that is already active is not
    // missed.
    if (sink_) sink_(line_active_);
  }
  interrupt_settled();
}

// Takes only line_mu_, never mu_, so the radio can call it while the chip is calling the radio.
// The sink runs under line_mu_ and must not call back into the line methods.
void ChipModel::set_interrupt(bool active) {
  std::lock_guard lock(line_mu_);
  line_active_ = active;
  if (sink_) sink_(active);
}

void ChipModel::interrupt_settled() {
  std::function<void()> settle;
  {
    std::lock_guard lock(line_mu_);
    // Copied so that the callback runs without line_mu_; an interrupt handler can then reach
    // set_interrupt without deadlock.
    settle = settled_;
  }
  if (settle) settle();
}

bool ChipModel::interrupt_active() const {
  std::lock_guard lock(line_mu_);
  return line_active_;
}

uint32_t ChipModel::reg(uint8_t reg) const {
  std::lock_guard lock(mu_);
  return regs_[reg & 0x7F];
}

// Sets the stored value only: no bank access, settle timer or radio call follows, unlike a write
// frame.
void ChipModel::set_reg(uint8_t reg, uint32_t value) {
  std::lock_guard lock(mu_);
  regs_[reg & 0x7F] = value;
}

uint32_t ChipModel::bank(Bank bank, uint8_t addr) const {
  std::lock_guard lock(mu_);
  // Looks up with find, so asking for an unwritten address gives 0 without adding an entry.
  const auto &m = bank_map(bank);
  auto it = m.find(addr);
  return it == m.end() ? 0 : it->second;
}

void ChipModel::set_bank(Bank bank, uint8_t addr, uint32_t value) {
  std::lock_guard lock(mu_);
  bank_map(bank)[addr] = value;
}

bool ChipModel::held() const {
  std::lock_guard lock(mu_);
  return held_;
}

int ChipModel::reset_count() const {
  std::lock_guard lock(mu_);
  return resets_;
}

std::vector<uint8_t> ChipModel::test_data() const {
  std::lock_guard lock(mu_);
  return test_data_;
}

void ChipModel::set_settle_times(Clock::duration rf, Clock::duration pmu) {
  std::lock_guard lock(mu_);
  rf_settle_ = rf;
  pmu_settle_ = pmu;
}

std::vector<SpiFrame> ChipModel::frames() const {
  std::lock_guard lock(mu_);
  return {log_.begin(), log_.end()};
}

void ChipModel::clear_frames() {
  std::lock_guard lock(mu_);
  log_.clear();
}

bool ChipModel::is_port(uint8_t reg) {
  return reg == kFreqTablePort || reg == kInqrChmapPort || reg == kChannelMapPort;
}

ChipModel::Port &ChipModel::port_locked(uint8_t reg) { return ports_[reg]; }

// Writing continues where the last frame stopped. After a rewind new bytes replace old ones in
// place and any longer old tail stays; bytes beyond kPortLimit are dropped.
void ChipModel::port_write_locked(uint8_t reg, std::span<const uint8_t> bytes) {
  Port &p = port_locked(reg);
  for (uint8_t b : bytes) {
    if (p.wr >= kPortLimit) break;
    if (p.wr >= p.mem.size()) p.mem.resize(p.wr + 1, 0);
    p.mem[p.wr++] = b;
  }
}

// Uses up one planned failure if any are left, otherwise succeeds. Success makes RF 31 read
// 0xFFFF0, the result shifted left by 4; a failure leaves RF 7-10 alone.
void ChipModel::vco_calibrate_locked() {
  vco_calibrations_++;
  uint32_t result = kVcoSuccess;
  if (vco_fail_count_ > 0) {
    vco_fail_count_--;
    result = vco_fail_result_;
  }
  auto &rf = bank_map(Bank::kRf);
  rf[kRfVcoCal] = result << 4;
  if (result == kVcoSuccess && vco_tables_set_)
    for (uint8_t i = 0; i < 4; ++i) rf[static_cast<uint8_t>(7 + i)] = vco_tables_[i];
}

std::vector<uint8_t> ChipModel::port(uint8_t reg) const {
  std::lock_guard lock(mu_);
  auto it = ports_.find(reg);
  return it == ports_.end() ? std::vector<uint8_t>{} : it->second.mem;
}

void ChipModel::set_vco_failures(uint16_t result, int count) {
  std::lock_guard lock(mu_);
  vco_fail_result_ = result;
  vco_fail_count_ = count;
}

void ChipModel::set_vco_tables(const std::array<uint32_t, 4> &tables) {
  std::lock_guard lock(mu_);
  vco_tables_ = tables;
  vco_tables_set_ = true;
}

void ChipModel::set_ac_board(bool on) {
  std::lock_guard lock(mu_);
  ac_board_ = on;
}

int ChipModel::vco_calibrations() const {
  std::lock_guard lock(mu_);
  return vco_calibrations_;
}

// The mask keeps the index within the four maps.
std::map<uint8_t, uint32_t> &ChipModel::bank_map(Bank bank) { return banks_[static_cast<int>(bank) & 3]; }
const std::map<uint8_t, uint32_t> &ChipModel::bank_map(Bank bank) const {
  return banks_[static_cast<int>(bank) & 3];
}

}  // namespace camd::chip
