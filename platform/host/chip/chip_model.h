#pragma once
// The transceiver chip model, seen from its pins: SPI (chip select, one byte
// exchanged per clocked byte), the reset line and the interrupt line.
//
// It decodes the SPI frames of each chip-select period:
//   write  reg (bit 7 clear), then 1-4 value bytes, least significant first;
//   read   reg | 0x80, then the value's bytes (the chip answers from byte 1 on);
//   TX FIFO frame  0x1F + packet; RX FIFO frame  0xA0 + head + packet;
//   table ports    LMAC_FREQ_TABLE (0x1C, also the test port of the DMA test),
//                  LMAC_INQR_CHMAP (0x03) and LMAC_CHANNEL_MAP (0x1D): see below.
// It keeps the lower-MAC register file and the baseband, RF and PMU banks behind
// their indirect ports (baseband: write address 0x0E, read address 0x0F, data
// 0x10; RF: write address 0x22, read address 0x23, data 0x24; PMU: address 0x32,
// data 0x33). An RF read answers only when at least 20 us passed since its read
// address was written, a PMU read 10 us after its address (else 0), as the chip
// needs that time to fetch the value.
//
// Table ports. The frequency table and the two channel maps are memories
// behind one register each, with a write position and a read position: every
// byte of a write frame is stored at the write position, which moves on; every
// byte of a read frame comes from the read position (0 past what was written),
// which moves on. A read of LMAC_OP_MODE (0x09) brings both positions of every
// port back to the start, as the RF library does around each table access.
// The frequency table is the first 80 bytes of its port; a channel map is three
// words of 4, 4 and 2 bytes.
//
// Start-up registers the RF library's initialisation relies on:
// - RF 31: writing 4 starts a VCO calibration; RF 31 then reads the result
//   shifted left by 4, 0xFFFF on success. set_vco_failures makes the next N
//   calibrations read another result; a successful one loads the calibration
//   tables into RF 7-10 when set_vco_tables gave them (else RF 7-10 keep what
//   was written).
// - PMU 18 reads bit 4 set on an "AC board" (the default; set_ac_board).
// Every other bank register keeps what is written (0 before).
//
// Extension: everything of the radio (status registers, FIFOs, slots, ACK/NACK,
// the air) is a ChipRadio (chip_radio.h) plugged in with set_radio(); the chip
// hands it the register reads it answers, every register and bank write, the
// FIFO frames and the reset line, and the radio drives the interrupt line
// through ChipLines. Without a radio the chip is a NullRadio.
//
// Holding the reset line low clears the register file and the banks; frames
// are ignored while it is held.
//
// Threads: the pins may be driven from any thread (the driver's workqueue, the
// DMA engine, ioctls); one lock orders them. The radio is called under that
// lock and must not call back into the chip except through ChipLines, which
// takes no chip lock.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "chip_radio.h"

namespace camd::chip {

// Register ports of the chip.
inline constexpr uint8_t kBasebandWriteAddr = 0x0E;
inline constexpr uint8_t kBasebandReadAddr = 0x0F;
inline constexpr uint8_t kBasebandData = 0x10;
inline constexpr uint8_t kRfWriteAddr = 0x22;
inline constexpr uint8_t kRfReadAddr = 0x23;
inline constexpr uint8_t kRfData = 0x24;
inline constexpr uint8_t kPmuAddr = 0x32;
inline constexpr uint8_t kPmuData = 0x33;
inline constexpr uint8_t kTestPort = 0x1C;
inline constexpr uint8_t kFreqTablePort = 0x1C;
inline constexpr uint8_t kInqrChmapPort = 0x03;
inline constexpr uint8_t kChannelMapPort = 0x1D;
inline constexpr uint8_t kOpModeReg = 0x09;
inline constexpr uint8_t kRfVcoCal = 31;
inline constexpr uint8_t kPmuBoard = 18;
inline constexpr uint8_t kPmuAcBoardBit = 0x10;
inline constexpr uint32_t kVcoSuccess = 0xFFFF;
inline constexpr auto kRfSettle = std::chrono::microseconds(20);
inline constexpr auto kPmuSettle = std::chrono::microseconds(10);

// One chip-select period as the chip saw it.
struct SpiFrame {
  std::vector<uint8_t> mosi;  // bytes the master sent
  std::vector<uint8_t> miso;  // bytes the chip answered
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point end;
};

class ChipModel : public ChipLines {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kFrameLogLimit = 65536;
  // Bytes kept of a TX or RX FIFO frame in the log: the command and the
  // packet's PHY and MAC headers.
  static constexpr size_t kFifoLogBytes = 25;

  ChipModel();
  ~ChipModel() override;
  ChipModel(const ChipModel &) = delete;
  ChipModel &operator=(const ChipModel &) = delete;

  // Plugs the radio half in (nullptr: none). The radio outlives its use here.
  void set_radio(ChipRadio *radio);

  // ---- pins -------------------------------------------------------------
  // Chip select (the fs line): true while selected (line low).
  void select(bool selected);
  // One byte clocked in while selected; returns the byte clocked out (0 when
  // not selected or held in reset).
  uint8_t exchange(uint8_t mosi);
  // The reset line: true while held in reset (line low).
  void set_reset(bool held);
  // Where the interrupt line goes (the board wiring): sink is called with
  // true when the chip pulls its active-low line low, settled once the radio
  // that moved it holds none of its locks.
  void on_interrupt(std::function<void(bool active)> sink, std::function<void()> settled = {});
  // ChipLines: the radio drives the interrupt line.
  void set_interrupt(bool active) override;
  void interrupt_settled() override;
  bool interrupt_active() const;

  // ---- state ------------------------------------------------------------
  uint32_t reg(uint8_t reg) const;
  void set_reg(uint8_t reg, uint32_t value);
  uint32_t bank(Bank bank, uint8_t addr) const;
  void set_bank(Bank bank, uint8_t addr, uint32_t value);
  bool held() const;
  // Times the reset line was released after being held.
  int reset_count() const;
  // The data last written to the test port.
  std::vector<uint8_t> test_data() const;
  // Settle times of the RF and PMU reads (kRfSettle, kPmuSettle by default).
  void set_settle_times(Clock::duration rf, Clock::duration pmu);
  // What a table port holds (all bytes written since the last reset).
  std::vector<uint8_t> port(uint8_t reg) const;

  // ---- start-up behaviour (kept across resets) ------------------------------
  // The next `count` VCO calibrations read `result` instead of kVcoSuccess.
  void set_vco_failures(uint16_t result, int count);
  // RF 7-10 after a successful calibration.
  void set_vco_tables(const std::array<uint32_t, 4> &tables);
  void set_ac_board(bool on);
  // Calibrations started since the chip model was made.
  int vco_calibrations() const;

  // ---- observation --------------------------------------------------------
  // Completed frames, oldest first (at most kFrameLogLimit are kept; of a TX
  // or RX FIFO frame its first kFifoLogBytes).
  std::vector<SpiFrame> frames() const;
  void clear_frames();

 private:
  enum class Kind { kNone, kRegWrite, kRegRead, kTxFifo, kRxFifo, kTestWrite, kPortRead };
  struct Port {
    std::vector<uint8_t> mem;
    size_t wr = 0;
    size_t rd = 0;
  };
  static constexpr size_t kPortLimit = 8192;
  static bool is_port(uint8_t reg);

  void begin_command_locked(uint8_t cmd);
  uint32_t read_value_locked(uint8_t reg);
  void finish_frame_locked();
  void store_locked(uint8_t reg, uint32_t value, unsigned len);
  Port &port_locked(uint8_t reg);
  void port_write_locked(uint8_t reg, std::span<const uint8_t> bytes);
  void restart_frame_locked();
  void vco_calibrate_locked();
  std::map<uint8_t, uint32_t> &bank_map(Bank bank);
  const std::map<uint8_t, uint32_t> &bank_map(Bank bank) const;

  mutable std::mutex mu_;
  ChipRadio *radio_;
  NullRadio null_radio_;
  bool selected_ = false;
  bool held_ = false;
  int resets_ = 0;
  uint32_t regs_[128] = {};
  std::map<uint8_t, uint32_t> banks_[4];
  Clock::time_point rf_addr_time_{};
  Clock::time_point pmu_addr_time_{};
  Clock::duration rf_settle_ = kRfSettle;
  Clock::duration pmu_settle_ = kPmuSettle;
  std::vector<uint8_t> test_data_;
  std::map<uint8_t, Port> ports_;
  uint16_t vco_fail_result_ = 0;
  int vco_fail_count_ = 0;
  bool vco_tables_set_ = false;
  std::array<uint32_t, 4> vco_tables_{};
  bool ac_board_ = true;
  int vco_calibrations_ = 0;

  // The frame in progress.
  SpiFrame cur_;
  Kind kind_ = Kind::kNone;
  uint8_t reg_ = 0;
  uint32_t latched_ = 0;
  size_t pos_ = 0;
  std::deque<SpiFrame> log_;  // a ring: the oldest frame leaves at the front

  mutable std::mutex line_mu_;
  std::function<void(bool)> sink_;
  std::function<void()> settled_;
  bool line_active_ = false;
};

}  // namespace camd::chip
