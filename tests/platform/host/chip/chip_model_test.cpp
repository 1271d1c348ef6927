// The chip model's SPI side: frame decoding, register file, indirect banks
// and their settle times, reset, and the hand-over to the radio half.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "chip_model.h"

namespace camd::chip {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs one chip-select period; returns what the chip answered.
Bytes frame(ChipModel &chip, const Bytes &mosi) {
  // SPI is full duplex: one byte comes back for each byte sent, so miso is as long as mosi and
  // miso[0] is what came back during the command byte.
  Bytes miso;
  chip.select(true);
  for (uint8_t b : mosi) miso.push_back(chip.exchange(b));
  chip.select(false);
  return miso;
}

// A radio that records what the chip hands it.
class RecordingRadio : public ChipRadio {
 public:
  void attach(ChipLines *l) override { lines = l; }
  void reset(bool held) override { resets.push_back(held); }
  std::optional<uint32_t> read_register(uint8_t reg) override {
    if (reg == kLmacStatus) return 0x88;
    // No value means that the radio does not answer for this register, and the chip uses its own
    // register file.
    return std::nullopt;
  }
  void register_written(uint8_t reg, uint32_t value, unsigned len) override {
    writes.push_back({reg, value, len});
  }
  void bank_written(Bank bank, uint8_t addr, uint32_t value) override { banks.push_back({bank, addr, value}); }
  // Replaces the earlier contents, so tx holds the last FIFO write and not a running total.
  void tx_fifo_write(std::span<const uint8_t> bytes) override { tx.assign(bytes.begin(), bytes.end()); }
  // Counts up from 0x40, so a test sees at once if a byte was skipped or fetched twice.
  uint8_t rx_fifo_read() override { return next_rx++; }
  void rx_fifo_read_end(size_t count) override { rx_end = count; }

  struct Write {
    uint8_t reg;
    uint32_t value;
    unsigned len;
    bool operator==(const Write &) const = default;
  };
  struct BankWrite {
    Bank bank;
    uint8_t addr;
    uint32_t value;
    bool operator==(const BankWrite &) const = default;
  };
  ChipLines *lines = nullptr;
  std::vector<bool> resets;
  std::vector<Write> writes;
  std::vector<BankWrite> banks;
  Bytes tx;
  uint8_t next_rx = 0x40;
  size_t rx_end = 0;
};

class ChipModelTest : public ::testing::Test {
 protected:
  void SetUp() override { chip.set_radio(&radio); }
  // Detaches the radio while both objects still exist. Members go in reverse order of declaration,
  // so the chip is destroyed before the radio it could point to.
  void TearDown() override { chip.set_radio(nullptr); }
  RecordingRadio radio;
  ChipModel chip;
};

// One write frame: the raw bytes on the wire, command first, and the value the register must hold
// afterwards.
struct RegCase {
  Bytes write;
  uint8_t reg;
  uint32_t stored;
};

TEST_F(ChipModelTest, WriteFramesStoreLittleEndianValuesOfOneToFourBytes) {
  const RegCase cases[] = {
      {{0x05, 0xAB}, 0x05, 0xAB},
      {{0x06, 0x34, 0x12}, 0x06, 0x1234},
      {{0x07, 0x56, 0x34, 0x12}, 0x07, 0x123456},
      {{0x08, 0x78, 0x56, 0x34, 0x12}, 0x08, 0x12345678},
      {{0x09, 1, 2, 3, 4, 5, 6}, 0x09, 0x04030201},  // bytes past 4 are ignored
  };
  for (const auto &c : cases) {
    frame(chip, c.write);
    EXPECT_EQ(chip.reg(c.reg), c.stored) << int(c.reg);
  }
  // The radio is told once per frame, not once per byte: five frames, five entries.
  EXPECT_EQ(radio.writes.size(), 5u);
  EXPECT_EQ(radio.writes[1], (RecordingRadio::Write{0x06, 0x1234, 2}));
  // A length-1 write leaves the upper bytes alone.
  frame(chip, {0x08, 0xFF});
  // Only the low byte of the 0x12345678 stored above is replaced.
  EXPECT_EQ(chip.reg(0x08), 0x123456FFu);
}

TEST_F(ChipModelTest, ReadFramesAnswerFromTheSecondByte) {
  chip.set_reg(0x21, 0xA1B2C3D4);
  // Bit 7 of the command marks a read: 0xA1 is register 0x21. The value comes low byte first, and
  // a fifth data byte reads as 0.
  EXPECT_EQ(frame(chip, {0xA1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), (Bytes{0, 0xD4, 0xC3, 0xB2, 0xA1, 0}));
  // Registers the radio answers come from it.
  chip.set_reg(0x02, 0x11);
  // The stored 0x11 does not show, because the radio's answer of 0x88 goes before the register
  // file.
  EXPECT_EQ(frame(chip, {0x82, 0xFF}), (Bytes{0, 0x88}));
  // A command byte alone changes nothing.
  frame(chip, {0x21});
  EXPECT_EQ(chip.reg(0x21), 0xA1B2C3D4u);
}

TEST_F(ChipModelTest, BanksThroughTheirPorts) {
  // The baseband bank has separate address registers for writing (0x0E) and reading (0x0F), which
  // share the data port 0x10. The address must be sent before the data frame.
  frame(chip, {0x0E, 0x40});
  frame(chip, {0x10, 0x34, 0x12});
  EXPECT_EQ(chip.bank(Bank::kBaseband, 0x40), 0x1234u);
  frame(chip, {0x0F, 0x40});
  EXPECT_EQ(frame(chip, {0x90, 0, 0}), (Bytes{0, 0x34, 0x12}));

  // The RF bank takes its write address in 0x22 and its data in 0x24. The PMU bank below uses 0x32
  // for the address and 0x33 for the data.
  frame(chip, {0x22, 0x11});
  frame(chip, {0x24, 0x5A});
  EXPECT_EQ(chip.bank(Bank::kRf, 0x11), 0x5Au);
  frame(chip, {0x32, 0x07});
  frame(chip, {0x33, 0x3C});
  EXPECT_EQ(chip.bank(Bank::kPmu, 0x07), 0x3Cu);
  // The radio is told of bank writes in order, with the resolved bank and address; the bank read
  // above adds no entry.
  EXPECT_EQ(radio.banks, (std::vector<RecordingRadio::BankWrite>{
                             {Bank::kBaseband, 0x40, 0x1234}, {Bank::kRf, 0x11, 0x5A}, {Bank::kPmu, 0x07, 0x3C}}));
}

TEST_F(ChipModelTest, RfAndPmuReadsNeedTheirSettleTime) {
  // A slow chip, so that "too soon" does not depend on the machine's speed.
  chip.set_settle_times(std::chrono::milliseconds(400), std::chrono::milliseconds(100));
  chip.set_bank(Bank::kRf, 0x11, 0x5A);
  chip.set_bank(Bank::kPmu, 0x07, 0x3C);
  frame(chip, {0x23, 0x11});
  frame(chip, {0x32, 0x07});
  EXPECT_EQ(frame(chip, {0xA4, 0})[1], 0);  // too soon
  EXPECT_EQ(frame(chip, {0xB3, 0})[1], 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(110));
  // About 110 ms after the address frames the PMU value is ready, but RF still needs its 400 ms.
  EXPECT_EQ(frame(chip, {0xA4, 0})[1], 0);
  EXPECT_EQ(frame(chip, {0xB3, 0})[1], 0x3C);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Some 410 ms have passed since the RF address was set. The two early reads returned 0 and must
  // not have restarted the wait, or this one would still be too soon.
  EXPECT_EQ(frame(chip, {0xA4, 0})[1], 0x5A);
}

TEST_F(ChipModelTest, FifoFramesGoToTheRadio) {
  frame(chip, {0x1F, 1, 2, 3});
  EXPECT_EQ(radio.tx, (Bytes{1, 2, 3}));
  // 0xA0 reads port 0x20. The command byte takes nothing from the FIFO, so five bytes on the wire
  // fetch four, and that is the count the radio gets at the end.
  EXPECT_EQ(frame(chip, {0xA0, 0, 0, 0, 0}), (Bytes{0, 0x40, 0x41, 0x42, 0x43}));
  EXPECT_EQ(radio.rx_end, 4u);
}

TEST_F(ChipModelTest, TestPortGivesBackWhatWasWritten) {
  frame(chip, {0x1C, 9, 8, 7});
  EXPECT_EQ(chip.test_data(), (Bytes{9, 8, 7}));
  // One byte more than was written is asked for, and it reads as 0.
  EXPECT_EQ(frame(chip, {0x9C, 0, 0, 0, 0}), (Bytes{0, 9, 8, 7, 0}));
}

TEST_F(ChipModelTest, ResetClearsTheChipAndIgnoresFramesWhileHeld) {
  frame(chip, {0x05, 0xAB});
  chip.set_bank(Bank::kRf, 1, 2);
  chip.set_reset(true);
  EXPECT_TRUE(chip.held());
  EXPECT_EQ(chip.reg(0x05), 0u);
  EXPECT_EQ(chip.bank(Bank::kRf, 1), 0u);
  // The chip is still held in reset, so this write must leave no trace.
  frame(chip, {0x05, 0xCD});
  EXPECT_EQ(chip.reg(0x05), 0u);
  chip.set_reset(false);
  // Holding and releasing count as one reset, although the radio is told of both edges.
  EXPECT_EQ(chip.reset_count(), 1);
  EXPECT_EQ(radio.resets, (std::vector<bool>{true, false}));
  frame(chip, {0x05, 0xCD});
  EXPECT_EQ(chip.reg(0x05), 0xCDu);
}

TEST_F(ChipModelTest, FramesAreLoggedPerChipSelectPeriod) {
  frame(chip, {0x0E, 0x40});
  frame(chip, {0x10, 0x34, 0x12});
  chip.exchange(0x55);  // not selected: not seen
  auto f = chip.frames();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].mosi, (Bytes{0x0E, 0x40}));
  EXPECT_EQ(f[1].mosi, (Bytes{0x10, 0x34, 0x12}));
  // Frames carry start and end times and must not overlap; equal times are allowed, as the clock
  // may not advance in between.
  EXPECT_LE(f[0].end, f[1].start);
}

TEST_F(ChipModelTest, RadioDrivesTheInterruptLine) {
  std::vector<bool> seen;
  chip.on_interrupt([&](bool active) { seen.push_back(active); });
  // Set by attach when SetUp handed the radio to the chip.
  ASSERT_NE(radio.lines, nullptr);
  radio.lines->set_interrupt(true);
  EXPECT_TRUE(chip.interrupt_active());
  radio.lines->set_interrupt(false);
  // The first false comes from on_interrupt itself, which reports the current level when a
  // callback is registered.
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
  // The callback refers to the local seen, so it is removed before seen goes out of scope.
  chip.on_interrupt(nullptr);
}

}  // namespace
}  // namespace camd::chip

namespace camd::chip {
namespace {

// Plays the driver's startup sequences against a chip without a radio.
class ChipStartupTest : public ::testing::Test {
 protected:
  // With no settle time, rf_read and pmu_read can fetch the data right after sending the address.
  void SetUp() override { chip.set_settle_times({}, {}); }
  // Bank access through the ports, as the driver frames it.
  void rf_write(uint8_t addr, uint32_t v) {
    frame(chip, {kRfWriteAddr, addr});
    frame(chip, {kRfData, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  uint32_t rf_read(uint8_t addr) {
    frame(chip, {kRfReadAddr, addr});
    // b[0] belongs to the command byte, so the value starts at b[1], low byte first.
    Bytes b = frame(chip, {kRfData | 0x80, 0, 0, 0, 0});
    return uint32_t(b[1]) | uint32_t(b[2]) << 8 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 24;
  }
  uint8_t pmu_read(uint8_t addr) {
    frame(chip, {kPmuAddr, addr});
    return frame(chip, {kPmuData | 0x80, 0})[1];
  }
  ChipModel chip;
};

TEST_F(ChipStartupTest, VcoCalibrationResultAndTables) {
  rf_write(9, 0x33445);
  // Writing 4 to RF 31 starts a calibration, whose result is then found from bit 4 of the same
  // register upwards.
  rf_write(31, 4);
  EXPECT_EQ(rf_read(31) >> 4, kVcoSuccess);
  EXPECT_EQ(rf_read(9), 0x33445u);  // no tables given: RF 7-10 keep what was written

  // The four values are for RF 7 to 10, so RF 9 gets the third, 0x5A3C7, once a calibration
  // succeeds.
  chip.set_vco_tables({1, 2, 0x5A3C7, 4});
  // Makes the next two calibrations fail.
  chip.set_vco_failures(0, 2);
  for (int i = 0; i < 2; ++i) {
    rf_write(31, 4);
    EXPECT_EQ(rf_read(31) >> 4, 0u) << i;
    EXPECT_EQ(rf_read(9), 0x33445u) << i;  // a failed calibration loads nothing
  }
  rf_write(31, 4);
  EXPECT_EQ(rf_read(31) >> 4, kVcoSuccess);
  EXPECT_EQ(rf_read(9), 0x5A3C7u);
  // The calibration steps 7 and 8 are plain writes.
  rf_write(31, 7);
  EXPECT_EQ(rf_read(31), 7u);
  // One without tables, two failed and one good make four; writing 7 does not count.
  EXPECT_EQ(chip.vco_calibrations(), 4);
}

TEST_F(ChipStartupTest, AcBoardBitOfPmu18) {
  frame(chip, {kPmuAddr, kPmuBoard});
  frame(chip, {kPmuData, 0x04});
  // The board bit, 0x10, is added to the stored 0x04 on reading. The bank itself keeps 0x04, as
  // the last check shows.
  EXPECT_EQ(pmu_read(kPmuBoard), 0x14);
  chip.set_ac_board(false);
  EXPECT_EQ(pmu_read(kPmuBoard), 0x04);
  EXPECT_EQ(chip.bank(Bank::kPmu, kPmuBoard), 0x04u);
}

TEST_F(ChipStartupTest, TablePortsKeepWhatIsWrittenAndRewindOnOpModeRead) {
  // Reading the op mode register rewinds the table ports, so that the writes below start at the
  // first byte.
  frame(chip, {kOpModeReg | 0x80, 0});
  frame(chip, {kFreqTablePort, 36, 39, 45, 48});
  frame(chip, {kFreqTablePort, 52, 55, 58, 62});
  frame(chip, {kChannelMapPort, 0xFF, 0xFF, 0xFF, 0xFF});
  frame(chip, {kChannelMapPort, 1, 2, 3, 4});
  frame(chip, {kChannelMapPort, 0x34, 0x12});
  // Without this rewind the reads would go on from where the writes ended.
  frame(chip, {kOpModeReg | 0x80, 0});
  EXPECT_EQ(frame(chip, {kFreqTablePort | 0x80, 0, 0, 0, 0}), (Bytes{0, 36, 39, 45, 48}));
  EXPECT_EQ(frame(chip, {kFreqTablePort | 0x80, 0, 0, 0, 0}), (Bytes{0, 52, 55, 58, 62}));
  EXPECT_EQ(frame(chip, {kFreqTablePort | 0x80, 0, 0, 0, 0}), (Bytes{0, 0, 0, 0, 0}));  // past the end
  EXPECT_EQ(frame(chip, {kChannelMapPort | 0x80, 0, 0, 0, 0}), (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Rewritten from the start after the next rewind; each map has its own memory.
  frame(chip, {kOpModeReg | 0x80, 0});
  frame(chip, {kFreqTablePort, 9, 9, 9, 9});
  // Four new bytes replace the first four and the rest stays: a rewind moves the position but does
  // not erase.
  EXPECT_EQ(chip.port(kFreqTablePort), (Bytes{9, 9, 9, 9, 52, 55, 58, 62}));
  EXPECT_EQ(chip.port(kChannelMapPort), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 0x34, 0x12}));
  EXPECT_TRUE(chip.port(kInqrChmapPort).empty());
  chip.set_reset(true);
  chip.set_reset(false);
  EXPECT_TRUE(chip.port(kFreqTablePort).empty());
}

}  // namespace
}  // namespace camd::chip
