#pragma once
// The SoC's SSI1 controller (SPI master) as a register window at 0x10044000
// and as the device side of its DMA request line (type 24).
//
// Registers: data (0x00: a write queues a byte in the transmit FIFO, a read
// takes one from the receive FIFO), control 0 (0x04: bit 0 receive disable,
// bits 1-2 flush the FIFOs (self-clearing), bit 11 receive-overrun interrupt,
// bit 15 controller enable), control 1 (0x08: bit 23 transfer enable), status
// (0x0C: bit 0 receive overrun, bit 1 transmit underrun (written 0 to clear),
// bit 4 receive FIFO empty, bit 5 transmit FIFO full, bits 8-15 receive FIFO
// level) and the clock divider (0x18, 16 bits). Other bits read back as written.
//
// Bytes shift at once while the controller and the transfer are enabled: each
// byte of the transmit FIFO goes to the SPI device and the byte it answers
// enters the receive FIFO (unless receive is disabled). Both FIFOs hold 128
// bytes; shifting stalls while the receive FIFO is full, so nothing is lost.
#include <cstdint>
#include <deque>
#include <mutex>

#include "host_kernel.h"

namespace camd::chip {

// The device on the SPI bus (chip select is a GPIO line of its own).
class SpiDevice {
 public:
  virtual ~SpiDevice() = default;
  virtual uint8_t exchange(uint8_t mosi) = 0;
};

class SsiController : public kernel::RegisterWindow, public kernel::DmaSlave {
 public:
  static constexpr uint64_t kPhysBase = 0x10044000;
  static constexpr uint64_t kWindowSize = 0x1000;
  static constexpr unsigned kIrq = 16;
  static constexpr int kDmaRequest = 24;
  static constexpr size_t kFifoDepth = 128;
  static constexpr uint32_t kData = 0x00, kCtrl0 = 0x04, kCtrl1 = 0x08, kStatus = 0x0C, kDivider = 0x18;

  explicit SsiController(SpiDevice &device);
  // Detaches from the kernel.
  ~SsiController() override;
  SsiController(const SsiController &) = delete;
  SsiController &operator=(const SsiController &) = delete;

  // Maps the register window and offers two DMA channels of request type 24.
  void attach();
  void detach();

  uint32_t read32(uint32_t offset) override;
  void write32(uint32_t offset, uint32_t value) override;

  bool can_write() override;
  void write(uint8_t byte) override;
  bool can_read() override;
  uint8_t read() override;
  // A DMA burst: at most a FIFO's worth of bytes under one hold of the lock.
  size_t write_some(const uint8_t *data, size_t len) override;
  size_t read_some(uint8_t *data, size_t len) override;

  // A register's value (the data register reads as 0 here: nothing is taken).
  uint32_t reg(uint32_t offset);
  // A receive overrun happens now (interrupt 16 when enabled in control 0).
  void raise_overrun();

 private:
  uint32_t status_locked() const;
  void pump_locked();

  SpiDevice &device_;
  std::mutex mu_;
  bool attached_ = false;
  uint32_t ctrl0_ = 0;
  uint32_t ctrl1_ = 0;
  uint32_t errors_ = 0;  // status bits 0-1
  uint32_t divider_ = 0;
  std::deque<uint8_t> tx_;
  std::deque<uint8_t> rx_;
};

}  // namespace camd::chip
