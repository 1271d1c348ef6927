#pragma once
// The radio half of the transceiver chip model, seen from the chip's SPI side.
//
// The chip model (chip_model.h) decodes the SPI frames of each chip-select
// period, keeps the lower-MAC register file and the baseband, RF and PMU banks,
// and honours the reset line. Everything that belongs to the radio — status
// registers, the RX and TX FIFOs, the RX FIFO flush of register 0x7C, slots,
// beacons, ACK/NACK and the air — lives behind this interface. NullRadio is a
// chip with no radio: its FIFOs are empty and its status registers read as the
// register file holds them.
//
// Threads: the chip calls the radio from the thread that drives the SPI bus
// (the driver's workqueue, the DMA engine, an ioctl), one frame at a time; the
// radio may call ChipLines from any of its own threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace camd::chip {

// Lower-MAC registers the radio side looks at (7-bit register numbers).
inline constexpr uint8_t kLmacStatus = 0x02;      // LMAC_STATUS
inline constexpr uint8_t kLmacTimeStatus = 0x13;  // LMAC_TIME_STATUS
inline constexpr uint8_t kTxFifoPort = 0x1F;      // write frame: the packet
inline constexpr uint8_t kRxFifoPort = 0x20;      // read frame (0xA0): head, then packet
inline constexpr uint8_t kLmacConfig3 = 0x35;     // LMAC_CONFIG3
inline constexpr uint8_t kLmacConfig4 = 0x36;     // LMAC_CONFIG4
inline constexpr uint8_t kRxFifoControl = 0x7C;   // RX FIFO flush bits

// What the radio may do to the chip's pins.
class ChipLines {
 public:
  virtual ~ChipLines() = default;
  // Drives the chip's interrupt output: true pulls the (active-low) line low.
  virtual void set_interrupt(bool active) = 0;
  // Called after set_interrupt once the radio holds none of its locks: the
  // board takes the interrupt of the line's edge there.
  virtual void interrupt_settled() {}
};

enum class Bank : int { kLowerMac = 0, kBaseband = 1, kRf = 2, kPmu = 3 };

class ChipRadio {
 public:
  virtual ~ChipRadio() = default;

  // Called once when the radio is plugged into a chip; lines outlive the radio.
  virtual void attach(ChipLines *lines) { (void)lines; }
  // The reset line went low (held in reset) or back high (running).
  virtual void reset(bool held) { (void)held; }

  // A lower-MAC register read frame of reg. A value overrides the chip's own
  // register file for this read (status registers, LMAC_CONFIG3, 0x7C).
  virtual std::optional<uint32_t> read_register(uint8_t reg) {
    (void)reg;
    return std::nullopt;
  }
  // A lower-MAC register write frame: value of len bytes (1 to 4) after the chip
  // stored it. Status clears (0x02, 0x13), mode (0x36) and the RX FIFO flush
  // (0x7C) arrive here.
  virtual void register_written(uint8_t reg, uint32_t value, unsigned len) {
    (void)reg, (void)value, (void)len;
  }
  // A baseband, RF or PMU register reached through its indirect port was written.
  virtual void bank_written(Bank bank, uint8_t addr, uint32_t value) {
    (void)bank, (void)addr, (void)value;
  }

  // One whole TX FIFO frame: the bytes after the 0x1F command byte.
  virtual void tx_fifo_write(std::span<const uint8_t> bytes) { (void)bytes; }
  // The next byte of an RX FIFO read frame (after the 0xA0 command byte): first
  // the 4-byte head, then the packet. An empty FIFO answers 0.
  virtual uint8_t rx_fifo_read() { return 0; }
  // The RX FIFO read frame ended after count bytes behind the command byte.
  virtual void rx_fifo_read_end(size_t count) { (void)count; }
};

// A chip without a radio.
class NullRadio : public ChipRadio {};

}  // namespace camd::chip
