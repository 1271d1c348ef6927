// The ioctl codes of the main node besides register access: reset, controller
// and line control, GPIO levels, time stamps, the DMA test, and bad input.
#include <sys/mman.h>

#include "vantrx_fixture.h"

namespace camd::test {
namespace {

class VantrxIoctlTest : public VantrxTest {
 protected:
  void SetUp() override {
    VantrxTest::SetUp();
    fd_ = open_node(kMainNode);
    ASSERT_GE(fd_, 0);
    chip().clear_frames();
  }
  int fd_ = -1;
};

TEST_F(VantrxIoctlTest, UnknownAndReservedCodesAreNotServed) {
  uint8_t buf[64] = {};
  EXPECT_EQ(kioctl(fd_, 0x12345678, buf), -ENOTTY);
  EXPECT_EQ(kioctl(fd_, 0xC0047299, buf), -ENOTTY);
  EXPECT_EQ(kioctl(fd_, 0x20007210, nullptr), -ENOTTY);
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_RESERVED3, buf), -ENOTTY);
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_RESERVED5, buf), -ENOTTY);
}

// Codes with a record fault on an argument that is not accessible.
class BadArgument : public VantrxIoctlTest, public ::testing::WithParamInterface<unsigned long> {};

TEST_P(BadArgument, Faults) {
  EXPECT_EQ(kioctl(fd_, GetParam(), nullptr), -EFAULT);
  EXPECT_TRUE(chip().frames().empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, BadArgument,
                         ::testing::Values(VANTRX_IOC_REG_GET, VANTRX_IOC_REG_SET, VANTRX_IOC_RESERVED3,
                                           VANTRX_IOC_RESERVED5, VANTRX_IOC_TX_MGMT, VANTRX_IOC_RX_VIDEO,
                                           VANTRX_IOC_ACK_SMSG, VANTRX_IOC_RX_TIMES, VANTRX_IOC_ACK_TIME,
                                           VANTRX_IOC_DMA_TEST, VANTRX_IOC_GPIO_READ));

TEST_F(VantrxIoctlTest, GpioReadGivesTheInterruptAndResetLevels) {
  vantrx_gpio_levels g{7, 0x1234, 7};
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_GPIO_READ, &g), 0);
  EXPECT_EQ(g.irq_level, 1u);  // idle: the active-low line is high
  EXPECT_EQ(g.passed, 0x1234u);
  EXPECT_EQ(g.rst_level, 1u);
  chip().set_interrupt(true);
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_GPIO_READ, &g), 0);
  EXPECT_EQ(g.irq_level, 0u);
  chip().set_interrupt(false);
}

TEST_F(VantrxIoctlTest, ResetLineCodesHoldAndReleaseTheChip) {
  int base = chip().reset_count();
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_RST_ASSERT, nullptr), 0);
  EXPECT_TRUE(chip().held());
  vantrx_gpio_levels g{};
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_GPIO_READ, &g), 0);
  EXPECT_EQ(g.rst_level, 0u);
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_RST_RELEASE, nullptr), 0);
  EXPECT_FALSE(chip().held());
  EXPECT_EQ(chip().reset_count(), base + 1);
}

TEST_F(VantrxIoctlTest, ControllerAndChipSelectCodes) {
  using chip::SsiController;
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_SPI_ENABLE, nullptr), 0);
  EXPECT_NE(board_.ssi().reg(SsiController::kCtrl1) & (1u << 23), 0u);
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_SPI_DISABLE, nullptr), 0);
  EXPECT_EQ(board_.ssi().reg(SsiController::kCtrl1) & (1u << 23), 0u);
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_CS_LOW, nullptr), 0);
  EXPECT_EQ(kernel::gpio_level(62), 0);
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_CS_HIGH, nullptr), 0);
  EXPECT_EQ(kernel::gpio_level(62), 1);
}

TEST_F(VantrxIoctlTest, ResetCodeInTxModeResetsAtOnce) {
  vantrx_reg_access a{};
  a.addr = 0x36;
  a.value = 0x08;
  a.len = 1;
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_REG_SET, &a), 0);
  int base = chip().reset_count();
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_RESET_RF, nullptr), 0);
  EXPECT_EQ(chip().reset_count(), base + 1);
  EXPECT_EQ(chip().reg(0x36), 0u);  // the reset cleared the chip
}

TEST_F(VantrxIoctlTest, TimeStampsAreZeroBeforeAnyTraffic) {
  vantrx_rx_times t;
  std::memset(&t, 0xFF, sizeof t);
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_RX_TIMES, &t), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(int64_t{t.ms[i]}, 0) << i;
  int64_t ack = -1;
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_ACK_TIME, &ack), 0);
  EXPECT_EQ(ack, 0);
}

TEST_F(VantrxIoctlTest, DmaTestSendsTheDataInOneFrame) {
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  vantrx_dma_test t{0, static_cast<uint32_t>(data.size()), devnode_user_addr(data.data(), data.size())};
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &t), 0);
  // Answered as a GPIO read: the levels over the mode and address words.
  auto *g = reinterpret_cast<vantrx_gpio_levels *>(&t);
  EXPECT_EQ(g->irq_level, 1u);
  EXPECT_EQ(g->passed, data.size());
  EXPECT_EQ(g->rst_level, 1u);
  ASSERT_TRUE(wait_for([&] { return !chip().frames().empty() && kernel::gpio_level(62) == 1; }));
  auto frames = chip().frames();
  ASSERT_EQ(frames.size(), 1u);
  std::vector<uint8_t> expect{0x1C};
  expect.insert(expect.end(), data.begin(), data.end());
  EXPECT_EQ(frames[0].mosi, expect);
  EXPECT_EQ(chip().test_data(), data);
  std::string log = kernel::log_text();
  EXPECT_NE(log.find("test dma start\n"), std::string::npos);
  EXPECT_NE(log.find("test dma end\n"), std::string::npos);

  // Mode 1 reads the data back behind a 0x9C sent by programmed I/O.
  chip().clear_frames();
  vantrx_dma_test r{1, static_cast<uint32_t>(data.size()), 0};
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &r), 0);
  // The transfer ends on the DMA engine's thread, which a loaded machine may
  // hold back for seconds.
  ASSERT_TRUE(wait_for([&] { return !chip().frames().empty(); }, std::chrono::seconds(30)))
      << kernel::log_text();
  frames = chip().frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].mosi.size(), data.size() + 1);
  EXPECT_EQ(frames[0].mosi[0], 0x9C);
  EXPECT_EQ(std::vector<uint8_t>(frames[0].miso.begin() + 1, frames[0].miso.end()), data);

  // Without data the command byte goes out alone.
  chip().clear_frames();
  vantrx_dma_test none{0, 0, 0};
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &none), 0);
  ASSERT_TRUE(wait_for([&] { return !chip().frames().empty() && kernel::gpio_level(62) == 1; }));
  EXPECT_EQ(chip().frames()[0].mosi, std::vector<uint8_t>{0x1C});
}

// A test transfer returns while its DMA still runs: the next one waits for it
// (and for its completion's end of the frame) before it touches the controller,
// so each goes out in a frame of its own and neither is cut off.
TEST_F(VantrxIoctlTest, DmaTestWaitsForTheTransferBeforeIt) {
  std::vector<uint8_t> data(200);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3 + 1);
  kernel::dma_hold(chip::SsiController::kDmaRequest, true);
  vantrx_dma_test t{0, static_cast<uint32_t>(data.size()), devnode_user_addr(data.data(), data.size())};
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &t), 0);
  long second = -1;
  std::thread reader([&] {
    vantrx_dma_test r{1, static_cast<uint32_t>(data.size()), 0};
    second = kioctl(fd_, VANTRX_IOC_DMA_TEST, &r);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader is inside
  kernel::dma_hold(chip::SsiController::kDmaRequest, false);
  reader.join();
  EXPECT_EQ(second, 0);
  ASSERT_TRUE(wait_for([&] { return chip().frames().size() >= 2; }, std::chrono::seconds(30)))
      << kernel::log_text();
  auto frames = chip().frames();
  ASSERT_EQ(frames.size(), 2u);
  std::vector<uint8_t> expect{0x1C};
  expect.insert(expect.end(), data.begin(), data.end());
  EXPECT_EQ(frames[0].mosi, expect);
  ASSERT_EQ(frames[1].mosi.size(), data.size() + 1);
  EXPECT_EQ(frames[1].mosi[0], 0x9C);
  EXPECT_EQ(std::vector<uint8_t>(frames[1].miso.begin() + 1, frames[1].miso.end()), data);
}

TEST_F(VantrxIoctlTest, DmaTestRefusesBadInput) {
  std::vector<uint8_t> big(8000);
  vantrx_dma_test t{0, 8000, devnode_user_addr(big.data(), big.size())};
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &t), -EINVAL);
  vantrx_dma_test r{1, 8000, 0};
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &r), -EINVAL);
  // A length whose frame size wraps around is as long as it looks.
  vantrx_dma_test wrap{0, 0xFFFFFFFFu, devnode_user_addr(big.data(), big.size())};
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &wrap), -EINVAL);
  // A data address that was never handed over faults.
  vantrx_dma_test bad{0, 16, 0x1000};
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &bad), -EFAULT);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(chip().frames().empty());
  // Other modes do nothing and answer the levels.
  vantrx_dma_test other{5, 16, 0};
  EXPECT_EQ(kioctl(fd_, VANTRX_IOC_DMA_TEST, &other), 0);
}

}  // namespace
}  // namespace camd::test
