// The SSI1 controller model: FIFOs, enables, status, flush and overrun.
#include <gtest/gtest.h>

#include <vector>

#include "ssi_controller.h"

namespace camd::chip {
namespace {

// Both enables are needed before bytes shift: kEnable0 goes to kCtrl0 and kEnable1 to kCtrl1.
// kRxOff in kCtrl0 turns receiving off.
constexpr uint32_t kEnable0 = 1u << 15, kEnable1 = 1u << 23, kRxOff = 1u;

// Answers each byte with its complement and records it.
class Echo : public SpiDevice {
 public:
  uint8_t exchange(uint8_t mosi) override {
    seen.push_back(mosi);
    return static_cast<uint8_t>(~mosi);
  }
  std::vector<uint8_t> seen;
};

class SsiTest : public ::testing::Test {
 protected:
  Echo dev;
  SsiController ssi{dev};
};

TEST_F(SsiTest, BytesShiftOnlyWhileControllerAndTransferAreEnabled) {
  // Written too early, the byte waits in the transmit FIFO and goes out as soon as the second
  // enable is set.
  ssi.write32(SsiController::kData, 0x12);
  EXPECT_TRUE(dev.seen.empty());
  ssi.write32(SsiController::kCtrl0, kEnable0);
  EXPECT_TRUE(dev.seen.empty());
  ssi.write32(SsiController::kCtrl1, kEnable1);
  EXPECT_EQ(dev.seen, (std::vector<uint8_t>{0x12}));
  // Bits 8 to 15 hold the number of received bytes and bit 4 says that none are left, so 0x100
  // means one byte waiting.
  EXPECT_EQ(ssi.read32(SsiController::kStatus) & 0xFF10u, 0x100u);  // one byte, not empty
  EXPECT_EQ(ssi.read32(SsiController::kData), 0xEDu);
  EXPECT_NE(ssi.read32(SsiController::kStatus) & (1u << 4), 0u);
}

TEST_F(SsiTest, ReceiveDisabledDiscardsAndFlushEmpties) {
  // With receiving off the byte is still sent, but its answer never reaches the FIFO.
  ssi.write32(SsiController::kCtrl0, kEnable0 | kRxOff);
  ssi.write32(SsiController::kCtrl1, kEnable1);
  ssi.write32(SsiController::kData, 1);
  EXPECT_NE(ssi.read32(SsiController::kStatus) & (1u << 4), 0u);
  ssi.write32(SsiController::kCtrl0, kEnable0);
  ssi.write32(SsiController::kData, 2);
  ssi.write32(SsiController::kCtrl0, kEnable0 | 6);  // flush both FIFOs
  EXPECT_NE(ssi.read32(SsiController::kStatus) & (1u << 4), 0u);
  EXPECT_EQ(ssi.read32(SsiController::kCtrl0), kEnable0);  // flush bits clear themselves
}

TEST_F(SsiTest, FullReceiveFifoStallsTheTransmitSide) {
  ssi.write32(SsiController::kCtrl0, kEnable0);
  ssi.write32(SsiController::kCtrl1, kEnable1);
  for (int i = 0; i < 300; ++i) ssi.write32(SsiController::kData, static_cast<uint32_t>(i));
  // Nobody reads, so shifting stops once 128 answers fill the receive FIFO. The next 128 bytes
  // wait in the transmit FIFO.
  EXPECT_EQ(dev.seen.size(), SsiController::kFifoDepth);
  uint32_t sr = ssi.read32(SsiController::kStatus);
  EXPECT_EQ((sr >> 8) & 0xFF, 128u);
  EXPECT_NE(sr & (1u << 5), 0u);  // transmit FIFO full
  EXPECT_EQ(sr & 1u, 0u);         // nothing lost
  // Reading makes room, and the waiting bytes shift in turn. So 256 answers come out in order: 128
  // already received and 128 that were still waiting.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(ssi.read32(SsiController::kData), static_cast<uint8_t>(~i)) << i;
  }
}

TEST_F(SsiTest, ErrorBitsClearWhenWrittenZeroAndDividerHasSixteenBits) {
  ssi.raise_overrun();
  EXPECT_EQ(ssi.read32(SsiController::kStatus) & 1u, 1u);
  // Writing 1 leaves the overrun bit set; it takes a 0 to clear it.
  ssi.write32(SsiController::kStatus, 1);
  EXPECT_EQ(ssi.read32(SsiController::kStatus) & 1u, 1u);
  ssi.write32(SsiController::kStatus, 0);
  EXPECT_EQ(ssi.read32(SsiController::kStatus) & 1u, 0u);
  ssi.write32(SsiController::kDivider, 0x12345);
  EXPECT_EQ(ssi.read32(SsiController::kDivider), 0x2345u);
}

TEST_F(SsiTest, DmaSideMovesBytesThroughTheFifos) {
  ssi.write32(SsiController::kCtrl0, kEnable0);
  ssi.write32(SsiController::kCtrl1, kEnable1);
  EXPECT_FALSE(ssi.can_read());
  ASSERT_TRUE(ssi.can_write());
  // The DMA calls use the same FIFOs as the data register: 0x0F is shifted at once and its
  // complement, 0xF0, can be read.
  ssi.write(0x0F);
  ASSERT_TRUE(ssi.can_read());
  EXPECT_EQ(ssi.read(), 0xF0);
}

}  // namespace
}  // namespace camd::chip
