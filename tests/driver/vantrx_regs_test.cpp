// Register access through the ioctls and the request worker: the chip's SPI
// frames byte by byte, the banks' indirect ports and their settle times, and
// the SSI clock divider.
#include "vantrx_fixture.h"

namespace camd::test {
namespace {

using Bytes = std::vector<uint8_t>;
using chip::Bank;

// The record starts zeroed, so reserved and read_value are 0 unless a test sets them. The bank is
// narrowed to one byte, which still holds 255, the largest bank tried here.
vantrx_reg_access access(int bank, uint8_t addr, uint32_t value, uint32_t len) {
  vantrx_reg_access a{};
  a.bank = static_cast<uint8_t>(bank);
  a.addr = addr;
  a.value = value;
  a.len = len;
  return a;
}

class VantrxRegsTest : public VantrxTest {
 protected:
  void SetUp() override {
    VantrxTest::SetUp();
    fd_ = open_node(kMainNode);
    ASSERT_GE(fd_, 0);
    // The tests compare the whole frame list, so anything recorded before the test body starts
    // must be dropped.
    chip().clear_frames();
  }
  // Keeps only the bytes sent to the chip, one entry per frame in recorded order, so a single
  // comparison covers frame count, order and content.
  std::vector<Bytes> sent() {
    std::vector<Bytes> out;
    for (const auto &f : chip().frames()) out.push_back(f.mosi);
    return out;
  }
  int fd_ = -1;
};

struct SetCase {
  const char *name;
  int bank;
  uint8_t addr;
  uint32_t value;
  uint32_t len;
  std::vector<Bytes> frames;
};

class RegisterSet : public VantrxRegsTest, public ::testing::WithParamInterface<SetCase> {};

// The value is compared in full on the chip side, so each case needs one that fits its length,
// such as 0xA1B2C3 in 3 bytes.
TEST_P(RegisterSet, SendsTheBankFramesAndTheChipKeepsTheValue) {
  const SetCase &c = GetParam();
  auto a = access(c.bank, c.addr, c.value, c.len);
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_REG_SET, &a), 0);
  EXPECT_EQ(sent(), c.frames);
  if (c.bank == 0) {
    EXPECT_EQ(chip().reg(c.addr), c.value);
  } else {
    EXPECT_EQ(chip().bank(static_cast<Bank>(c.bank), c.addr), c.value);
  }
}

// Data goes out low byte first: 0xA1B2C3 with length 3 at 0x05 becomes 05 C3 B2 A1. Banks 1 to 3
// take two frames, the address to one port and then the data to another. Only the low byte of the
// length counts, so 0x102 writes 2 bytes.
INSTANTIATE_TEST_SUITE_P(
    Banks, RegisterSet,
    ::testing::Values(SetCase{"lmac_len3", 0, 0x05, 0xA1B2C3, 3, {{0x05, 0xC3, 0xB2, 0xA1}}},
                      SetCase{"lmac_len4", 0, 0x21, 0x11223344, 4, {{0x21, 0x44, 0x33, 0x22, 0x11}}},
                      SetCase{"baseband", 1, 0x40, 0x1234, 2, {{0x0E, 0x40}, {0x10, 0x34, 0x12}}},
                      SetCase{"rf", 2, 0x11, 0x5A, 1, {{0x22, 0x11}, {0x24, 0x5A}}},
                      SetCase{"pmu", 3, 0x07, 0x3C, 1, {{0x32, 0x07}, {0x33, 0x3C}}},
                      SetCase{"length_low_byte", 1, 0x02, 0xBEEF, 0x102, {{0x0E, 0x02}, {0x10, 0xEF, 0xBE}}}),
    [](const auto &info) { return std::string(info.param.name); });

struct GetCase {
  const char *name;
  int bank;
  uint8_t addr;
  // Placed straight into the chip model, so a read is tested without relying on the write path.
  uint32_t stored;
  uint32_t len;
  uint32_t expect;
  std::vector<Bytes> frames;
  long min_gap_us;  // between the last two frames
};

class RegisterGet : public VantrxRegsTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(RegisterGet, ReadsThroughThePortsAndReturnsTheValue) {
  const GetCase &c = GetParam();
  if (c.bank == 0) {
    chip().set_reg(c.addr, c.stored);
  } else {
    chip().set_bank(static_cast<Bank>(c.bank), c.addr, c.stored);
  }
  auto a = access(c.bank, c.addr, 0, c.len);
  // A nonzero start value exposes a read that leaves the field alone or fills only its low bytes:
  // the one-byte case must give 0xDD, not 0xDEADBEDD.
  a.read_value = 0xDEADBEEF;
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_REG_GET, &a), 0);
  EXPECT_EQ(a.read_value, c.expect);
  EXPECT_EQ(a.bank, c.bank);
  EXPECT_EQ(a.addr, c.addr);
  EXPECT_EQ(sent(), c.frames);
  if (c.min_gap_us > 0) {
    auto f = chip().frames();
    // With fewer than two frames the unsigned index size() - 2 would wrap around.
    ASSERT_GE(f.size(), 2u);
    // Measured from the end of the address frame to the start of the data frame. Only a lower
    // bound is checked, so a slow machine cannot fail it.
    auto gap = std::chrono::duration_cast<std::chrono::microseconds>(f[f.size() - 1].start - f[f.size() - 2].end);
    EXPECT_GE(gap.count(), c.min_gap_us);
  }
}

// A read sends the address with bit 0x80 set, then one zero per byte wanted: 0x21 becomes 0xA1 and
// four zeros. Banks 1 and 2 select the address through a different port than for writes, 0x0F and
// 0x23 instead of 0x0E and 0x22, while bank 3 uses 0x32 for both.
INSTANTIATE_TEST_SUITE_P(
    Banks, RegisterGet,
    ::testing::Values(GetCase{"lmac_len4", 0, 0x21, 0x11223344, 4, 0x11223344, {{0xA1, 0, 0, 0, 0}}, 0},
                      GetCase{"lmac_len1_low_byte", 0, 0x05, 0xAABBCCDD, 1, 0xDD, {{0x85, 0}}, 0},
                      GetCase{"baseband", 1, 0x40, 0x1234, 2, 0x1234, {{0x0F, 0x40}, {0x90, 0, 0}}, 0},
                      GetCase{"rf_waits_20us", 2, 0x11, 0x5A, 1, 0x5A, {{0x23, 0x11}, {0xA4, 0}}, 20},
                      GetCase{"pmu_waits_10us", 3, 0x07, 0x3C, 1, 0x3C, {{0x32, 0x07}, {0xB3, 0}}, 10}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VantrxRegsTest, UnknownBankReturnsTheRecordAsPassed) {
  for (int bank : {4, 7, 255}) {
    // Length 9 is refused on banks 0 to 3, so success here shows that the length does not matter
    // for an unknown bank.
    auto a = access(bank, 0x12, 0x3456, 9);
    a.reserved[0] = 0xAB;
    a.read_value = 0x77;
    auto before = a;
    EXPECT_EQ(kioctl(fd_, VANTRX_IOC_REG_GET, &a), 0) << bank;
    EXPECT_EQ(0, std::memcmp(&a, &before, sizeof a)) << bank;
    EXPECT_EQ(kioctl(fd_, VANTRX_IOC_REG_SET, &a), 0) << bank;
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(VantrxRegsTest, AccessLengthsOutsideOneToFourAreRefused) {
  // 0x200 is refused because its low byte is 0, whereas 0x102 passes as 2.
  for (uint32_t len : {0u, 5u, 128u, 0x200u}) {
    for (int bank = 0; bank < 4; ++bank) {
      auto a = access(bank, 0x10, 0xFFFFFFFF, len);
      EXPECT_EQ(kioctl(fd_, VANTRX_IOC_REG_SET, &a), -EINVAL) << bank << " " << len;
      EXPECT_EQ(kioctl(fd_, VANTRX_IOC_REG_GET, &a), -EINVAL) << bank << " " << len;
    }
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(VantrxRegsTest, ConfigFourWriteSelectsTheMode) {
  auto a = access(0, 0x36, 0x08, 1);
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_REG_SET, &a), 0);
  EXPECT_NE(kernel::log_text().find("TX mode\n"), std::string::npos);
  a.value = 0;
  ASSERT_EQ(kioctl(fd_, VANTRX_IOC_REG_SET, &a), 0);
  EXPECT_NE(kernel::log_text().find("RX mode\n"), std::string::npos);
}

// The divider depends on the clock the board gives the SSI before the probe.
struct DividerCase {
  unsigned long clock_hz;
  uint32_t divider;
};

// Built on ChipBoardTest because VantrxTest loads the module in SetUp, before a test body could
// set the clock.
class ClockDivider : public ChipBoardTest, public ::testing::WithParamInterface<DividerCase> {};

TEST_P(ClockDivider, FollowsTheWorkingClock) {
  kernel::set_clock("cgu_ssi", GetParam().clock_hz);
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(board_.ssi().reg(chip::SsiController::kDivider), GetParam().divider);
  EXPECT_NE(kernel::log_text().find("vantrx_spi_init() working_clk = " + std::to_string(GetParam().clock_hz)),
            std::string::npos);
}

// In these cases the divider is the clock in units of 100 MHz, less one: 300 MHz gives 2. At 50
// MHz it stays at 0.
INSTANTIATE_TEST_SUITE_P(Clocks, ClockDivider,
                         ::testing::Values(DividerCase{100000000, 0}, DividerCase{200000000, 1},
                                           DividerCase{50000000, 0}, DividerCase{400000000, 3},
                                           DividerCase{300000000, 2}));


}  // namespace
}  // namespace camd::test
