// Options of an initialised library through the real driver and chip model:
// ranges, what reaches the chip at once, what the next initialisation uses,
// and initialisation and clean-up themselves.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "api/rf_api.h"
#include "api/rf_internal.h"
#include "context/rf_context.h"
#include "lmac/lmac_dev.h"
#include "vantrx_fixture.h"

namespace camd::rflink_test {
namespace {

constexpr uint32_t kLocal = 0x0C0A0001;
constexpr uint8_t kRegAckPower = 0x29;
constexpr uint8_t kRegBeaconPower = 0x2B;
constexpr uint8_t kRegInqrChmap = 0x03;

class RfOptionsTest : public test::VantrxTest {
 protected:
  void SetUp() override {
    VantrxTest::SetUp();
    rf_config_block_forget();  // each case starts as a process does
    chip().set_settle_times({}, {});
  }
  void TearDown() override {
    rf_cleanup();
    VantrxTest::TearDown();
  }
  static int set(int code, uint32_t v, int length = 4) { return rf_setopt(code, &v, length); }
  static uint32_t get(int code) {
    uint32_t v = 0xDEAD, len = 4;
    EXPECT_EQ(rf_getopt(code, &v, &len), 0) << std::hex << code;
    return v;
  }
};

TEST_F(RfOptionsTest, SetOptionRangesAndChecksAfterInitialisation) {
  ASSERT_EQ(rf_slave_init(kLocal), 0);
  uint32_t v = 9;
  const struct {
    int code;
    uint32_t value;
    int length;
    int rc;
  } cases[] = {
      {RF_OPT_DATA_PHY_MODE, 7, 4, -22},     {RF_OPT_DATA_PHY_MODE, 10, 2, -22},
      {RF_OPT_DATA_PHY_MODE, 5, 4, 0},       {RF_OPT_DATA_PHY_MODE, 10, 4, 0},
      {RF_OPT_DATA_POWER_LEVEL, 5, 4, -22},  {RF_OPT_DATA_POWER_LEVEL, 3, 4, 0},
      {RF_OPT_DATA_POWER_TRIM, 8, 4, -22},   {RF_OPT_DATA_POWER_TRIM, 7, 4, 0},
      {RF_OPT_BEACON_POWER_LEVEL, 5, 4, -22}, {RF_OPT_BEACON_POWER_TRIM, 8, 4, -22},
      {RF_OPT_ACK_POWER_LEVEL, 5, 4, -22},   {RF_OPT_ACK_POWER_TRIM, 8, 4, -22},
      {RF_OPT_HOPPING_TABLE, 0, 4, -22},     {RF_OPT_CHANNEL_MAP, 0, 79, -22},
      {0x1003, 1, 4, -92},
  };
  for (const auto &c : cases)
    EXPECT_EQ(set(c.code, c.value, c.length), c.rc) << std::hex << c.code << " = " << std::dec << c.value;
  EXPECT_EQ(rf_setopt(RF_OPT_DATA_PHY_MODE, nullptr, 4), -14);
  EXPECT_EQ(get(RF_OPT_DATA_PHY_MODE), 10u);
  EXPECT_EQ(get(RF_OPT_DATA_POWER_LEVEL), 3u);
  EXPECT_EQ(get(RF_OPT_DATA_POWER_TRIM), 7u);
  EXPECT_EQ(set(RF_OPT_SEND_TIMEOUT, 1234), 0);
  EXPECT_EQ(get(RF_OPT_SEND_TIMEOUT), 1234u);
  EXPECT_EQ(rf_setopt(RF_OPT_RX_CRC_CHECK, &v, 4), 0);
  EXPECT_EQ(rf_get_rx_crc_check(), 1);
}

TEST_F(RfOptionsTest, PowerAndChannelMapReachTheChipAtOnce) {
  ASSERT_EQ(rf_slave_init(kLocal), 0);
  EXPECT_EQ(set(RF_OPT_BEACON_POWER_LEVEL, 3), 0);
  EXPECT_EQ(set(RF_OPT_BEACON_POWER_TRIM, 5), 0);
  EXPECT_EQ(chip().reg(kRegBeaconPower) & 0x3F, 3u | 5u << 3);
  EXPECT_EQ(set(RF_OPT_ACK_POWER_LEVEL, 2), 0);
  EXPECT_EQ(set(RF_OPT_ACK_POWER_TRIM, 1), 0);
  EXPECT_EQ(chip().reg(kRegAckPower) & 0x3F, 2u | 1u << 3);
  EXPECT_EQ(rf_get_beacon_power_level(), 3);  // and management packets use it

  std::array<uint8_t, 80> map{};
  for (size_t i = 0; i < map.size(); i += 2) map[i] = 1;
  EXPECT_EQ(rf_setopt(RF_OPT_CHANNEL_MAP, reinterpret_cast<const uint32_t *>(map.data()), 80), 0);
  auto port = chip().port(kRegInqrChmap);
  ASSERT_GE(port.size(), 10u);
  std::vector<uint8_t> last(port.end() - 10, port.end());
  EXPECT_EQ(last, (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
  std::array<uint8_t, 80> back{};
  uint32_t len = 80;
  EXPECT_EQ(rf_getopt(RF_OPT_CHANNEL_MAP, reinterpret_cast<uint32_t *>(back.data()), &len), 0);
  EXPECT_EQ(back, map);
}

TEST_F(RfOptionsTest, VcoTriesSetBeforeInitialisationAreUsedAndKeptAcrossCleanup) {
  ASSERT_EQ(set(RF_OPT_VCO_TRIES, 2), 0);
  ASSERT_EQ(set(RF_OPT_VCO_WAIT, 1), 0);
  chip().set_vco_failures(0x123, 5);
  int before = chip().vco_calibrations();
  EXPECT_EQ(rf_slave_init(kLocal), -193);
  EXPECT_EQ(chip().vco_calibrations() - before, 2);
  EXPECT_EQ(rf_context(), nullptr);  // the library stays uninitialised
  EXPECT_EQ(rf_set_remote_id(&kLocal, 1), -1);
  EXPECT_EQ(rf_slave_init(kLocal), -193);  // two more failures
  EXPECT_EQ(rf_slave_init(kLocal), 0);     // the fifth failure, then success
  EXPECT_EQ(chip().vco_calibrations() - before, 6);

  // The block outlives clean-up; a forced calibration passes and keeps the tables.
  rf_cleanup();
  ASSERT_EQ(set(RF_OPT_VCO_FORCE, 1), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(set(RF_OPT_VCO_TABLE0 + i, 0x1000u + uint32_t(i)), 0);
  chip().set_vco_failures(0x123, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(rf_slave_init(kLocal), 0);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Force pass VCO calibration"), std::string::npos);
  EXPECT_EQ(get(RF_OPT_VCO_FORCE), 1u);
  EXPECT_EQ(get(RF_OPT_VCO_TABLE2), 0x1002u);
  EXPECT_EQ(chip().bank(chip::Bank::kRf, 7), 0x1000u);
}

// A second initialisation keeps the running library: with its own id it has
// nothing to do; another id is refused, and takes effect after a clean-up.
TEST_F(RfOptionsTest, SecondInitialisationKeepsTheRunningLibrary) {
  ASSERT_EQ(rf_slave_init(kLocal), 0);
  RfContext *first = rf_context();
  EXPECT_EQ(rf_slave_init(kLocal), 0);
  EXPECT_EQ(rf_slave_init(kLocal + 1), -16);
  EXPECT_EQ(rf_context(), first);
  EXPECT_EQ(rf_get_local_id(), kLocal);
  rf_cleanup();
  ASSERT_EQ(rf_slave_init(kLocal + 1), 0);
  EXPECT_EQ(rf_get_local_id(), kLocal + 1);
}

TEST_F(RfOptionsTest, CleanupShutsTheChipDownAndClosesTheNodes) {
  ASSERT_EQ(rf_slave_init(kLocal), 0);
  int resets = chip().reset_count();
  rf_cleanup();
  EXPECT_EQ(rf_context(), nullptr);
  // The reset of the clean-up (the driver resets once more when its main node
  // is closed for the last time).
  EXPECT_GT(chip().reset_count(), resets);
  EXPECT_LT(dalfam_lmac_main_fd(), 0);
  uint32_t v = 0, len = 4;
  EXPECT_EQ(rf_getopt(RF_OPT_SEND_TIMEOUT, &v, &len), -1);
}

}  // namespace
}  // namespace camd::rflink_test
