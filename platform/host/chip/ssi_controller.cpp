// The SSI1 controller model.
#include "ssi_controller.h"

#include <algorithm>

namespace camd::chip {
namespace {
constexpr uint32_t kCr0ReceiveDisable = 1u << 0;
constexpr uint32_t kCr0FlushTx = 1u << 1;
constexpr uint32_t kCr0FlushRx = 1u << 2;
constexpr uint32_t kCr0OverrunIrq = 1u << 11;
constexpr uint32_t kCr0Enable = 1u << 15;
constexpr uint32_t kCr1TransferEnable = 1u << 23;
constexpr uint32_t kSrOverrun = 1u << 0;
constexpr uint32_t kSrErrors = 3u;
constexpr uint32_t kSrRxEmpty = 1u << 4;
constexpr uint32_t kSrTxFull = 1u << 5;
}  // namespace

SsiController::SsiController(SpiDevice &device) : device_(device) {}

SsiController::~SsiController() { detach(); }

// The flag makes attach and detach repeatable, so the destructor can call detach after the owner
// already did.
void SsiController::attach() {
  if (attached_) return;
  kernel::map_window(kPhysBase, kWindowSize, this);
  kernel::add_dma_slave(kDmaRequest, this, 2);
  attached_ = true;
}

void SsiController::detach() {
  if (!attached_) return;
  kernel::remove_dma_slave(kDmaRequest);
  kernel::unmap_window(kPhysBase);
  attached_ = false;
}

// Bits 8 and up hold the number of received bytes, capped at 255: three waiting bytes give 0x300,
// with the empty flag clear.
uint32_t SsiController::status_locked() const {
  uint32_t sr = errors_;
  if (rx_.empty()) sr |= kSrRxEmpty;
  if (tx_.size() >= kFifoDepth) sr |= kSrTxFull;
  sr |= static_cast<uint32_t>(rx_.size() > 255 ? 255 : rx_.size()) << 8;
  return sr;
}

// Exchanges one byte with the device per queued byte while both enable bits are set. A full
// receive FIFO stops the clocking instead of losing data; with receiving disabled the answers are
// dropped. It runs under mu_, so the device must not call back into the controller.
void SsiController::pump_locked() {
  while ((ctrl0_ & kCr0Enable) && (ctrl1_ & kCr1TransferEnable) && !tx_.empty()) {
    bool receiving = (ctrl0_ & kCr0ReceiveDisable) == 0;
    if (receiving && rx_.size() >= kFifoDepth) break;
    uint8_t in = device_.exchange(tx_.front());
    tx_.pop_front();
    if (receiving) rx_.push_back(in);
  }
}

uint32_t SsiController::read32(uint32_t offset) {
  std::lock_guard lock(mu_);
  switch (offset) {
    case kData: {
      if (rx_.empty()) return 0;
      uint8_t b = rx_.front();
      rx_.pop_front();
      // The freed place may let a transfer that stopped on a full receive FIFO go on.
      pump_locked();
      return b;
    }
    case kCtrl0: return ctrl0_;
    case kCtrl1: return ctrl1_;
    case kStatus: return status_locked();
    case kDivider: return divider_;
    default: return 0;
  }
}

void SsiController::write32(uint32_t offset, uint32_t value) {
  std::lock_guard lock(mu_);
  switch (offset) {
    case kData:
      // A byte written to a full FIFO is dropped.
      if (tx_.size() < kFifoDepth) tx_.push_back(static_cast<uint8_t>(value));
      break;
    case kCtrl0:
      if (value & kCr0FlushTx) tx_.clear();
      if (value & kCr0FlushRx) rx_.clear();
      // The flush bits act once and are not stored, so they read back as 0.
      ctrl0_ = value & ~(kCr0FlushTx | kCr0FlushRx);
      break;
    case kCtrl1:
      ctrl1_ = value;
      break;
    case kStatus:
      // Writing 1 keeps an error bit and cannot set one that is clear.
      errors_ &= value & kSrErrors;  // written 0 clears
      break;
    case kDivider:
      divider_ = value & 0xFFFFu;
      break;
    default:
      break;
  }
  // Either control register may just have enabled the transfer, and a flush may have made room, so
  // queued bytes are tried after every write.
  pump_locked();
}

bool SsiController::can_write() {
  std::lock_guard lock(mu_);
  return tx_.size() < kFifoDepth;
}

// Does not check the depth itself; can_write tells beforehand whether there is room.
void SsiController::write(uint8_t byte) {
  std::lock_guard lock(mu_);
  tx_.push_back(byte);
  pump_locked();
}

bool SsiController::can_read() {
  std::lock_guard lock(mu_);
  return !rx_.empty();
}

uint8_t SsiController::read() {
  std::lock_guard lock(mu_);
  if (rx_.empty()) return 0;
  uint8_t b = rx_.front();
  rx_.pop_front();
  pump_locked();
  return b;
}

// Pumps after each byte, so the FIFO can drain while it is being filled. Returns how many bytes
// were taken, at most kFifoDepth per call; the caller keeps the rest.
size_t SsiController::write_some(const uint8_t *data, size_t len) {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (len = std::min(len, kFifoDepth); n < len && tx_.size() < kFifoDepth; ++n) {
    tx_.push_back(data[n]);
    pump_locked();
  }
  return n;
}

size_t SsiController::read_some(uint8_t *data, size_t len) {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (len = std::min(len, kFifoDepth); n < len && !rx_.empty(); ++n) {
    data[n] = rx_.front();
    rx_.pop_front();
    // Can refill the receive FIFO during the loop, so one call may return more bytes than were
    // waiting at its start.
    pump_locked();
  }
  return n;
}

// Reading the data register would take a byte out of the FIFO, so it is answered with 0 here.
uint32_t SsiController::reg(uint32_t offset) { return offset == kData ? 0 : read32(offset); }

void SsiController::raise_overrun() {
  bool irq = false;
  {
    std::lock_guard lock(mu_);
    errors_ |= kSrOverrun;
    irq = (ctrl0_ & kCr0OverrunIrq) != 0;
  }
  // Raised after mu_ is released, so a handler can read the status register, which takes the same
  // lock.
  if (irq) kernel::raise_irq(kIrq);
}

}  // namespace camd::chip
