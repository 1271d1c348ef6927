// Chip initialisation through the real driver and the chip model: register
// values in their order, VCO calibration and its retry rule, hopping tables,
// channel maps; and the failures that end an initialisation early.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "chip/hopping.h"
#include "chip/lmac_init.h"
#include "lmac/lmac_dev.h"
#include "lmac/lmac_regs.h"
#include "rf_test_context.h"
#include "scripted_nodes.h"
#include "vantrx_fixture.h"

namespace camd::rflink_test {
namespace {

using chip::Bank;
// The station's own id, which the slave settings put into both LMAC_ID and LMAC_SLAVE_ID.
constexpr uint32_t kLocal = 0x0C0A0001;

// A register write as the chip saw it: LMAC registers directly, the banks
// through their address and data ports.
struct Write {
  int bank;  // RfBank
  uint8_t reg;
  uint32_t value;
  // Compares bank, register and value, so two vectors of writes match only with the same writes in
  // the same order.
  bool operator==(const Write &) const = default;
};

// Used by the test library to print mismatches. reg is cast because a uint8_t would print as a
// character, and std::dec puts the stream back for the next number.
std::ostream &operator<<(std::ostream &o, const Write &w) {
  return o << "{" << w.bank << ", " << int(w.reg) << ", 0x" << std::hex << w.value << std::dec << "}";
}

// Rebuilds register writes from raw SPI frames. addr remembers the last address sent to each bank,
// and a frame to the bank's data port becomes a write at that address: 29 to kPmuAddr, then 0x5C
// to kPmuData, gives {3, 29, 0x5C}.
std::vector<Write> writes_of(const std::vector<chip::SpiFrame> &frames) {
  std::vector<Write> out;
  uint8_t addr[4] = {};
  for (const auto &f : frames) {
    // Drops frames without a value byte and those with bit 7 of the first byte set, which do not
    // count as writes.
    if (f.mosi.size() < 2 || (f.mosi[0] & 0x80) != 0) continue;
    uint8_t reg = f.mosi[0];
    uint32_t v = 0;
    // Joins up to four value bytes, lowest first, so 0xFF 0x0A 0x01 becomes 0x10AFF. Further bytes
    // of a longer frame are ignored.
    for (size_t i = 1; i < f.mosi.size() && i <= 4; ++i) v |= uint32_t(f.mosi[i]) << (8 * (i - 1));
    switch (reg) {
      case chip::kBasebandWriteAddr: addr[RF_BANK_BASEBAND] = uint8_t(v); break;
      case chip::kRfWriteAddr: addr[RF_BANK_RF] = uint8_t(v); break;
      // A poll of a PMU register also sends its address here, but without a data frame it adds no
      // write.
      case chip::kPmuAddr: addr[RF_BANK_PMU] = uint8_t(v); break;
      case chip::kBasebandData: out.push_back({RF_BANK_BASEBAND, addr[RF_BANK_BASEBAND], v}); break;
      case chip::kRfData: out.push_back({RF_BANK_RF, addr[RF_BANK_RF], v}); break;
      case chip::kPmuData: out.push_back({RF_BANK_PMU, addr[RF_BANK_PMU], v}); break;
      // Selects an RF register for reading. It must not disturb the write address, and without
      // this case it would be listed as an LMAC write.
      case chip::kRfReadAddr: break;
      default: out.push_back({RF_BANK_LMAC, reg, v}); break;
    }
  }
  return out;
}

// Keeps the order of the bank writes and leaves out the LMAC registers, which the other tests
// check by their final values.
std::vector<Write> bank_writes(const std::vector<Write> &all) {
  std::vector<Write> out;
  for (const auto &w : all)
    if (w.bank != RF_BANK_LMAC) out.push_back(w);
  return out;
}

class ChipInitTest : public test::VantrxTest {
 protected:
  // The base class sets up first, since the chip model is used straight afterwards.
  void SetUp() override {
    VantrxTest::SetUp();
    chip().set_settle_times({}, {});
    // Short waits: the sequence is the same.
    ctx->lmac.cal7_wait_ms = 1;
    ctx->lmac.cal8_wait_ms = 1;
    ctx->lmac.vco_wait_ms = 1;
  }
  // The driver's nodes are closed while the base fixture still stands, in the reverse order of the
  // set-up.
  void TearDown() override {
    dalfam_lmac_close_spi();
    VantrxTest::TearDown();
  }
  // Forgets earlier frames, so frames() afterwards shows this initialisation alone. The result
  // goes back unchecked because some tests expect a failure.
  int init() {
    chip().clear_frames();
    return lmac_init(ctx->lmac);
  }
  uint32_t lmac(uint8_t reg) { return chip().reg(reg); }

  TestContext ctx{kLocal};
};

TEST_F(ChipInitTest, ProgramsPmuRfAndBasebandInOrder) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);  // the driver resets the chip at its first open
  // Set after the explicit open, whose reset would otherwise come later, inside init(), and could
  // wipe it. The value seeded in PMU 28 must turn up as the first expected write, to PMU 29.
  chip().set_bank(Bank::kPmu, 28, 0x5C);
  ASSERT_EQ(init(), 0);
  // Bank 3 is the PMU, 2 the RF bank and 1 the baseband. RF 7 to 10 receive the four VCO tables,
  // and the write of 4 to RF 31 starts the calibration. RF 9 is then rewritten: in 0x33445 bits
  // 12-15 hold 3 and bits 8-11 hold 4, which gives 0x33345.
  std::vector<Write> want = {
      {3, 29, 0x5C}, {3, 9, 0x01}, {3, 18, 0x04}, {3, 5, 0x85}, {3, 6, 0x40}, {3, 2, 0x67}, {3, 0, 0x45},
      {3, 1, 0x53}, {3, 3, 0x56},
      {2, 1, 0x10AFF}, {2, 2, 0xF60}, {2, 3, 0x2AA04}, {2, 4, 0x4072E}, {2, 11, 0x344C}, {2, 12, 0x94824},
      {2, 13, 0x44064}, {2, 14, 0x37410}, {2, 22, 0x5923}, {2, 23, 0x5127}, {2, 30, 0x2040}, {2, 26, 0x24946},
      {2, 6, 0x4FE63},
      {2, 7, 0x899AB}, {2, 8, 0x56677}, {2, 9, 0x33445}, {2, 10, 0x2},
      {3, 18, 0x00}, {2, 31, 7}, {2, 31, 7}, {2, 31, 7}, {2, 31, 8}, {2, 31, 8}, {2, 31, 8}, {3, 18, 0x04},
      {2, 31, 4},
      {2, 9, 0x33345},  // bits 12-15 copied into bits 8-11
      {3, 6, 0x40},
      {1, 0, 0xC0}, {1, 19, 0x40}, {1, 25, 0x35}, {1, 29, 0x78}, {1, 34, 0x6E}, {1, 97, 0x30}, {1, 102, 0x01},
      {1, 106, 0x09}, {1, 107, 0x06}, {1, 109, 0x01}, {1, 100, 0x09}, {1, 27, 0xF0}, {1, 28, 0x0F},
  };
  EXPECT_EQ(bank_writes(writes_of(chip().frames())), want);
}

TEST_F(ChipInitTest, AppliesTheSlaveSettings) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(init(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[UMAC INITIAL] It is the AC board !\n"), std::string::npos);
  EXPECT_NE(out.find("VCO calibration Succeed!"), std::string::npos);
  // These are values left at the end of a run with the default settings, not a write order; the
  // text is printed with a mismatch. LMAC_CONFIG4, for example, is 4 for the op mode plus 8 for
  // the slave.
  const std::tuple<uint8_t, uint32_t, const char *> cases[] = {
      {LMAC_CONFIG, 0xE0, "bits 7-5 set, 4 and 1-2 clear"},
      {LMAC_CONFIG2, 0xF1, "bits 7, 6, 0, then 5 and 4 at the end"},
      {LMAC_RF_SETTING, 0x05, ""},
      {LMAC_PLCP_OFFSET, 444, ""},
      {0x26, 660, "T_REGU_ON"},
      {0x27, 675, "T_VCO_ON"},
      {0x28, 765, "T_CLR_DIG_ISO"},
      {LMAC_OP_MODE, 4, "op-mode selector 2"},
      {LMAC_CONFIG4, 0x0C, "bit 2 (op mode) and bit 3 (slave)"},
      {LMAC_D_SLOT, 5000, "slot rate 1"},
      {LMAC_D_EVEN_SECTION, 1200, ""},
      {LMAC_ID, kLocal, ""},
      {LMAC_MASTER_ID, 0, ""},
      {LMAC_SLAVE_ID, kLocal, ""},
      {LMAC_BEACON_POWER, 4, ""},
      {LMAC_ACK_POWER, 4, ""},
      {LMAC_P_LISTEN, 160, "default"},
      {LMAC_MAX_NUM_BC, 0, "not written when 0"},
  };
  for (auto [reg, value, why] : cases) EXPECT_EQ(lmac(reg), value) << lmac_reg_name(reg) << " " << why;
  // The calibrated tables are kept for a later forced initialisation.
  EXPECT_EQ(ctx->lmac.vco_table[0], 0x899ABu);
  // The kept table is the value from before the bit copy: 0x33445 here, although RF 9 itself ends
  // as 0x33345.
  EXPECT_EQ(ctx->lmac.vco_table[2], 0x33445u);
}

TEST_F(ChipInitTest, ConfiguredValuesReplaceTheDefaults) {
  ctx->lmac.p_listen = 7;
  ctx->lmac.max_num_bc = 3;
  ctx->lmac.plcp_offset = 500;
  ctx->lmac.beacon_power_level = 2;
  ctx->lmac.beacon_power_trim = 5;
  ctx->lmac.ack_power_trim = 7;
  ctx->lmac.master_id = 0x0B0B0002;
  ctx->lmac.op_mode_sel = 0;
  ctx->lmac.slot_rate = 2;
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(lmac(LMAC_P_LISTEN), 7u);
  EXPECT_EQ(lmac(LMAC_MAX_NUM_BC), 3u);
  EXPECT_EQ(lmac(LMAC_PLCP_OFFSET), 500u);
  // The level fills the low three bits and the trim starts at bit 3: 2 + 5 * 8 = 42.
  EXPECT_EQ(lmac(LMAC_BEACON_POWER), 2u | 5u << 3);
  // Just the trim was changed, so the level is still the default 4: 4 + 7 * 8 = 60.
  EXPECT_EQ(lmac(LMAC_ACK_POWER), 4u | 7u << 3);
  EXPECT_EQ(lmac(LMAC_MASTER_ID), 0x0B0B0002u);
  EXPECT_EQ(lmac(LMAC_OP_MODE), 0u);
  // Selector 0 takes bit 2 away from the usual 0x0C and leaves the slave's bit 3.
  EXPECT_EQ(lmac(LMAC_CONFIG4), 0x08u);
  // Slot rate 2 halves the 5000 that rate 1 gives.
  EXPECT_EQ(lmac(LMAC_D_SLOT), 2500u);
}

TEST_F(ChipInitTest, SlaveDefaultLoadsHopTableC) {
  ASSERT_EQ(init(), 0);
  std::vector<std::vector<uint8_t>> table_frames;
  for (const auto &f : chip().frames())
    if (f.mosi[0] == LMAC_FREQ_TABLE) table_frames.push_back(f.mosi);
  // The 80 table bytes travel as 20 frames of four, each led by the register number.
  ASSERT_EQ(table_frames.size(), 20u);
  EXPECT_EQ(table_frames[0], (std::vector<uint8_t>{0x1C, 0x24, 0x27, 0x2D, 0x30}));  // word 0x302D2724
  std::vector<uint8_t> want(RF_HOP_TABLE_C, RF_HOP_TABLE_C + 80);
  EXPECT_EQ(chip().port(chip::kFreqTablePort), want);
  uint8_t back[80] = {};
  // Reading back through the driver shows that its read and write paths agree on the byte order;
  // the port check above covers the write path alone.
  EXPECT_EQ(read_freq_table(back, 80), 0);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 80), want);
}

TEST_F(ChipInitTest, UnlistedHoppingModeLoadsAPlainRun) {
  ctx->lmac.hopping_mode = 2;
  ASSERT_EQ(init(), 0);
  std::vector<uint8_t> want(80);
  // An unlisted mode is no error: the table becomes 30, 31 and so on up to 109.
  for (int i = 0; i < 80; ++i) want[size_t(i)] = uint8_t(30 + i);
  EXPECT_EQ(chip().port(chip::kFreqTablePort), want);
}

TEST_F(ChipInitTest, UserTableOfMode7) {
  ctx->lmac.hopping_mode = 7;
  // Falling from 100 to 21, the table cannot be confused with the rising plain run.
  for (int i = 0; i < 80; ++i) ctx->lmac.user_hop_table[i] = uint8_t(100 - i);
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(chip().port(chip::kFreqTablePort),
            std::vector<uint8_t>(ctx->lmac.user_hop_table, ctx->lmac.user_hop_table + 80));
}

TEST_F(ChipInitTest, ChannelMapsAreInvertedMasksAndReadBack) {
  ASSERT_EQ(init(), 0);
  struct MapCase {
    int reg;
    uint8_t fill;
    std::vector<uint8_t> bytes;
  };
  // Each flag becomes one bit, inverted: a fill of 1 gives ten zero bytes and a fill of 0 gives
  // ten bytes of 0xFF.
  const MapCase cases[] = {
      {LMAC_INQR_CHMAP, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {LMAC_CHANNEL_MAP, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto &c : cases) {
    uint8_t flags[80];
    std::memset(flags, c.fill, sizeof(flags));
    chip().clear_frames();
    dalfam_lmac_set_channel_map(c.reg, flags);
    EXPECT_EQ(chip().port(uint8_t(c.reg)), c.bytes) << c.reg;
    std::vector<std::vector<uint8_t>> map_frames;
    for (const auto &f : chip().frames())
      if (f.mosi[0] == c.reg) map_frames.push_back(f.mosi);
    // Ten map bytes need frames of 4, 4 and 2 bytes, each with the register number in front.
    ASSERT_EQ(map_frames.size(), 3u);
    EXPECT_EQ(map_frames[2].size(), 3u);  // word 2 is 2 bytes
    uint8_t back[80];
    // 0x77 is neither 0 nor 1, so a flag that the reader leaves unwritten shows up.
    std::memset(back, 0x77, sizeof(back));
    dalfam_lmac_get_channel_map(c.reg, back, 80);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(back[i], c.fill) << i;
  }
  // A mixed map round trip, and a reader asking for more than 80 flags.
  uint8_t flags[80] = {};
  // These flags sit at both ends of the three words sent. Flag i is bit i % 8 of byte i / 8, so
  // flag 0 turns byte 0 into 0xFE and flag 31 turns byte 3 into 0x7F.
  for (int i : {0, 31, 32, 63, 64, 79}) flags[i] = 1;
  dalfam_lmac_set_channel_map(LMAC_INQR_CHMAP, flags);
  EXPECT_EQ(chip().port(LMAC_INQR_CHMAP),
            (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0x7F, 0xFE, 0x7F}));
  uint8_t back[96];
  std::memset(back, 0x77, sizeof(back));
  // The map has 80 flags; the 16 extra places asked for must come back as 0 instead of keeping
  // 0x77.
  dalfam_lmac_get_channel_map(LMAC_INQR_CHMAP, back, 96);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 80), std::vector<uint8_t>(flags, flags + 80));
  for (int i = 80; i < 96; ++i) EXPECT_EQ(back[i], 0) << i;
  // Other registers are left alone.
  chip().clear_frames();
  // Register 4 is not a channel map, so the call must end before a single frame goes out.
  dalfam_lmac_set_channel_map(4, flags);
  EXPECT_TRUE(chip().frames().empty());
}

TEST_F(ChipInitTest, CalibrationReadingZeroRetriesWithPmu6AndFails) {
  // The model reports 0 for up to 100 calibrations, far more than the ten tries the default
  // allows, so success is out of reach.
  chip().set_vco_failures(0, 100);
  EXPECT_EQ(init(), kRfErrVcoCal);
  EXPECT_EQ(chip().vco_calibrations(), 10);
  // Between two calibration starts PMU 6 is set to 0x41.
  std::vector<Write> w = bank_writes(writes_of(chip().frames()));
  std::vector<size_t> starts;
  for (size_t i = 0; i < w.size(); ++i)
    if (w[i] == Write{2, 31, 4}) starts.push_back(i);
  ASSERT_EQ(starts.size(), 10u);
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    // The range leaves out both start writes. Finding one write in it also shows that the tables
    // are not loaded again between tries.
    std::vector<Write> between(w.begin() + long(starts[k]) + 1, w.begin() + long(starts[k + 1]));
    EXPECT_EQ(between, (std::vector<Write>{{3, 6, 0x41}})) << k;
  }
  EXPECT_EQ(chip().bank(Bank::kPmu, 6), 0x41u);
  EXPECT_EQ(lmac(LMAC_CONFIG2) & 0x30, 0u);  // bits 5 and 4 stay cleared
  EXPECT_EQ(lmac(LMAC_CONFIG4), 0u);         // no settings applied
}

TEST_F(ChipInitTest, OtherCalibrationResultsRetryWithoutPmu6) {
  // Three results that are neither 0 nor a success, then a good one: four tries are just enough.
  chip().set_vco_failures(0x1234, 3);
  ctx->lmac.vco_tries = 4;
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(chip().vco_calibrations(), 4);
  // A successful run still writes 0x40 to PMU 6; 0x41 belongs to retries after a reading of 0.
  for (const auto &w : bank_writes(writes_of(chip().frames()))) EXPECT_NE(w, (Write{3, 6, 0x41}));
}

TEST_F(ChipInitTest, ForcedCalibrationPassesWithTheStoredTables) {
  chip().set_vco_failures(0, 100);
  // Calibration fails on both tries, yet with vco_force set the initialisation goes on with the
  // tables stored below and returns 0.
  ctx->lmac.vco_force = 1;
  ctx->lmac.vco_tries = 2;
  const uint32_t stored[4] = {0x11111, 0x22222, 0x5A3C7, 0x3};
  std::memcpy(ctx->lmac.vco_table, stored, sizeof(stored));
  testing::internal::CaptureStdout();
  ASSERT_EQ(init(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("dalfam_lmac_initial_rf(): Force pass VCO calibration\n"), std::string::npos) << out;
  EXPECT_EQ(chip().bank(Bank::kRf, 7), 0x11111u);
  EXPECT_EQ(chip().bank(Bank::kRf, 8), 0x22222u);
  // The bit copy applies to stored tables too: in 0x5A3C7 bits 12-15 hold 0xA, which replaces the
  // 3 in bits 8-11.
  EXPECT_EQ(chip().bank(Bank::kRf, 9), 0x5AAC7u);
  EXPECT_EQ(chip().bank(Bank::kRf, 10), 0x3u);
  // The same final value as after a real calibration, with bits 5 and 4 set again.
  EXPECT_EQ(lmac(LMAC_CONFIG2), 0xF1u);
}

TEST_F(ChipInitTest, Rf9BandBitsAreCopiedDown) {
  // The four values are the model's results for RF 7 to 10. The third has unequal digits in bits
  // 8-11 and 12-15, so the copy is visible.
  chip().set_vco_tables({0x899AB, 0x56677, 0x5A3C7, 0x2});
  testing::internal::CaptureStdout();
  ASSERT_EQ(init(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Rf Reg 0x09 = 0x5a3c7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Change Rf Reg 0x09 to 0x5aac7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Band 15~11 VCO calibration tables: 0x5A3C7\n"), std::string::npos) << out;
  EXPECT_EQ(chip().bank(Bank::kRf, 9), 0x5AAC7u);
  EXPECT_EQ(ctx->lmac.vco_table[2], 0x5A3C7u);
}

TEST_F(ChipInitTest, NoAcBoardPollsTenTimes) {
  chip().set_ac_board(false);
  testing::internal::CaptureStdout();
  ASSERT_EQ(init(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("AC board"), std::string::npos);
  // Counts the address frames that name PMU 18, whether a write or a read follows, which is why
  // the three writes are part of the total.
  int polls = 0;
  for (const auto &f : chip().frames())
    if (f.mosi.size() == 2 && f.mosi[0] == chip::kPmuAddr && f.mosi[1] == 18) ++polls;
  EXPECT_EQ(polls, 3 + 10);  // three writes of PMU 18, then the polls
}

TEST_F(ChipInitTest, ARestartReusesTheOpenNodes) {
  ASSERT_EQ(init(), 0);
  int fd = dalfam_lmac_main_fd();
  // The restart must keep the descriptor: the second initialisation finds the nodes open and
  // writes the settings again.
  ASSERT_EQ(dalfam_lmac_reset(), 0);
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(dalfam_lmac_main_fd(), fd);
  EXPECT_EQ(lmac(LMAC_ID), kLocal);
}

// Without the driver: a missing node, and register reads that fail.
class ChipInitScriptedTest : public ScriptedNodeTest {
 protected:
  TestContext ctx{kLocal};
};

TEST_F(ChipInitScriptedTest, MissingNodeEndsBeforeAnyRegister) {
  // With one node gone the open fails, and lmac_init has to return before it touches a register.
  remove_node(kNodes[3]);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lmac_init(ctx->lmac), kRfErrNoDevice);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("dalfam_lmac_open_spi() open failed"), std::string::npos);
  std::lock_guard lock(script.mu);
  EXPECT_TRUE(script.regs.empty());
}

TEST_F(ChipInitScriptedTest, FailingRegisterReadsFailTheCalibration) {
  // Makes the scripted register accesses fail with -EIO. The caller still sees the calibration
  // error, since the failure comes to light as a result that does not pass.
  script.reg_rc = -EIO;
  ctx->lmac.vco_tries = 2;
  ctx->lmac.vco_wait_ms = 1;
  ctx->lmac.cal7_wait_ms = ctx->lmac.cal8_wait_ms = 1;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(lmac_init(ctx->lmac), kRfErrVcoCal);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("dalfam_lmac_get_rf_reg() ioctl failed: Input/output error\n"), std::string::npos);
  // The failed read ends up as a result of 28 one bits. It is not 0, so it cannot be taken for the
  // reading that calls for the PMU 6 write.
  EXPECT_NE(out.find("VCO calibration result: 0xFFFFFFF\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace camd::rflink_test
