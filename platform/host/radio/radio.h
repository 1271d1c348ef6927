#pragma once
// The radio half of the transceiver chip model: status registers, RX and TX
// FIFOs, transmit slots, beacons, ACK/NACK reports and the chip's interrupt line,
// with the simulated air (platform/host/air) behind it.
//
// The chip model decodes the SPI frames and hands the radio's part to it:
// register reads that the radio answers (LMAC_STATUS, LMAC_TIME_STATUS,
// LMAC_CONFIG3, 0x7C), register writes (status clears, mode, ids, channel, slot
// length, the RX FIFO flush), the TX FIFO frame and the bytes of an RX FIFO frame.
//
// It implements chip::ChipRadio, the seam of the chip model.
//
// Behaviour in short (docs/air.md has the whole picture):
// - After reset the radio is idle. The first LMAC_CONFIG4 write picks the mode
//   (bit 3: TX mode, the camera's; else RX mode) and starts the slot clock: every
//   slot sets LMAC_STATUS bit 7.
// - LMAC_STATUS: bit 7 transmit slot, bit 3 RX FIFO not empty (live), bit 2 ACK,
//   bit 0 NACK; bits 7, 2 and 0 are cleared by writing them back. Reports of sent
//   packets are shown one at a time, oldest first.
// - LMAC_TIME_STATUS bit 7: a beacon packet (header type 0) was received; written
//   1 bits clear.
// - LMAC_CONFIG3 reads the bits software wrote, except bits 1-2, which show the
//   mode bit (0x04 TX mode, 0x02 RX mode) except while a transmit slot is open
//   (from the slot's start until software clears LMAC_STATUS bit 7): the window in
//   which a TX-mode chip takes a packet. Bit 0 (link lost, written by software)
//   holds a TX-mode driver's transmits until a received beacon clears it.
// - Every packet written to the TX FIFO goes on the air at once. A unicast one
//   is reported as ACK when the far end's ACK comes back in time, else as NACK,
//   whether it carried the ACK request (PHY byte 0 bit 3) or not: the far end
//   acknowledges every unicast packet it received intact, so every report tells
//   whether the packet arrived (the request only marks the packets whose sender
//   waits for their report). A broadcast packet is reported as ACK when its
//   transmission ends. "In time" is judged on the air's time, from the instants
//   the datagrams carry, and the report waits for the far end's answer (ACK or
//   no-ACK notice), so a delayed thread never turns an ACK into a NACK.
// - A slot opens only once every packet sent before it has its report settled
//   and cleared: a delayed thread makes a late slot, never a report the driver
//   no longer waits for.
// - A received data packet on the chip's RF channel addressed to it (or to 0)
//   enters the RX FIFO in the receive layout: PHY header with byte 0 = payload bit,
//   HEC and CRC error bits and the MAC header type, the 12-bit length = air length
//   + 2, byte 3 the channel, bytes 6-7 the slot number (big-endian); then the MAC
//   header, the air body and its CRC-16. It is acknowledged when it was addressed
//   to this chip, had no HEC or CRC error and found room.
// - The interrupt line is active while a status bit is set or the RX FIFO holds a
//   packet.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "air_link.h"
#include "air_packet.h"
#include "air_settings.h"
#include "chip_radio.h"
#include "radio_regs.h"

namespace camd::radio {

struct RadioStats {
  uint64_t slots = 0;
  uint64_t tx_packets = 0;     // TX FIFO frames put on the air
  uint64_t tx_bad = 0;         // TX FIFO frames too short to send (reported as NACK)
  uint64_t acks = 0;           // ACK reports
  uint64_t nacks = 0;          // NACK reports
  uint64_t rx_packets = 0;     // entered the RX FIFO
  uint64_t rx_overflow = 0;    // dropped: RX FIFO full
  uint64_t rx_flushed = 0;     // removed by a flush
  uint64_t rx_ignored = 0;     // other channel, other destination, chip idle
  uint64_t rx_bad = 0;         // malformed datagrams
  uint64_t acks_sent = 0;
  uint64_t beacons = 0;
};

class Radio : public chip::ChipRadio {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kDefaultRxFifoPackets = 8;
  static constexpr uint32_t kDefaultSlotUs = 5000;
  // How long after its ACK window a packet waits for the far end's answer
  // before it is taken as lost on the way (a far end that stopped).
  static constexpr std::chrono::milliseconds kAnswerWait{1000};

  explicit Radio(const air::AirConfig &config = {}, size_t rx_fifo_packets = kDefaultRxFifoPackets);
  ~Radio();
  Radio(const Radio &) = delete;
  Radio &operator=(const Radio &) = delete;

  // The chip's end of the air (its port, peer and settings).
  air::AirLink &air() { return *link_; }

  // The chip's side (chip_radio.h).
  void attach(chip::ChipLines *lines) override;
  void reset(bool held) override;
  // nullopt: not a register of the radio.
  std::optional<uint32_t> read_register(uint8_t reg) override;
  void register_written(uint8_t reg, uint32_t value, unsigned len) override;
  void tx_fifo_write(std::span<const uint8_t> bytes) override;
  uint8_t rx_fifo_read() override;
  void rx_fifo_read_end(size_t count) override;

  // Test knob: a chip that stops reporting ACK and NACK (false) leaves the
  // completion of sent packets to the driver's own rules.
  void set_reporting(bool on);

  bool interrupt_active() const;
  RadioStats stats() const;
  // Slot length now in force.
  uint32_t slot_us() const;

 private:
  // A packet the chip put on the air, until its report is settled.
  struct Sent {
    uint32_t seq = 0;
    bool answered = false;  // unicast: the far end answers it
    bool timed = false;   // the air took it: the times below are known
    bool on_air = true;   // false: lost, or nobody listens
    Clock::time_point tx_end{};
    Clock::time_point deadline{};  // the end of its ACK window
    std::optional<air::AirKind> answer;  // the far end's kAck or kNoAck
    Clock::time_point ack_arrival{};
  };
  enum class Mode { kNone, kTx, kRx };

  bool on_datagram(std::span<const uint8_t> d);
  bool on_data(std::span<const uint8_t> d, const air::AirHeader &h);
  void on_answer(const air::AirHeader &h);
  void worker();
  void settle_reports_locked(Clock::time_point now);
  bool reports_owed_locked() const;
  bool wake_worker_locked(Clock::time_point when) const;
  // When the oldest sent packet's report is due (max: not known yet).
  Clock::time_point report_due_locked() const;
  void present_report_locked();
  bool line_locked() const;
  void update_line();
  void clear_locked();
  Clock::duration ack_timeout() const;

  air::AirConfig config_;
  size_t rx_capacity_;
  std::unique_ptr<air::AirLink> link_;

  std::mutex line_mu_;      // orders the line notifications
  bool line_state_ = false;
  chip::ChipLines *sink_ = nullptr;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool held_ = false;
  Mode mode_ = Mode::kNone;
  uint8_t status_ = 0;       // latched LMAC_STATUS bits 7, 2, 0
  uint8_t time_status_ = 0;
  uint32_t config3_ = 0;     // as written, bits 1-2 masked
  uint8_t fifo_ctl_ = 0;     // register 0x7C
  uint8_t rf_ch_ = 0;
  uint32_t d_slot_ = 0;
  uint32_t lmac_id_ = 0;
  uint32_t slave_id_ = 0;
  bool slot_open_ = false;
  bool reporting_ = true;
  uint16_t slot_num_ = 0;
  Clock::time_point next_slot_{};
  // The instant the worker sleeps until (min while it is awake).
  Clock::time_point worker_wake_ = Clock::time_point::min();
  uint32_t tx_seq_ = 0;
  std::deque<Sent> sent_;
  std::deque<bool> reports_;  // settled, not yet shown (true = ACK)
  std::deque<std::vector<uint8_t>> rx_fifo_;
  size_t rx_cursor_ = 0;
  RadioStats stats_;
  std::thread worker_;
};

}  // namespace camd::radio
