// Lower-MAC device access against scripted nodes: opening rules, register
// records, the shadow's bit fields and width check, and failing calls.
#include <gtest/gtest.h>

#include <string>

#include "lmac/lmac_dev.h"
#include "lmac/lmac_regs.h"
#include "lmac/lmac_shadow.h"
#include "scripted_nodes.h"

namespace camd::rflink_test {
namespace {

// Gives the tests locked access to what the script recorded. take_regs() empties the record as it
// hands it over, so each check sees only the accesses made since the previous take; a test that
// leaves out a take counts the earlier accesses too.
class LmacTest : public ScriptedNodeTest {
 protected:
  std::vector<vantrx_reg_access> take_regs() {
    std::lock_guard lock(script.mu);
    auto r = std::move(script.regs);
    // A moved-from vector has no specified content, so it is cleared before the next access is
    // recorded.
    script.regs.clear();
    return r;
  }
  int opens(const char *path) {
    std::lock_guard lock(script.mu);
    return script.opens[path];
  }
};

// Nodes are opened in order and the first failure ends the attempt: the main node stays open, and
// the third is not even tried. A later call keeps the descriptors it has and opens the rest, which
// is why main_fd must come back unchanged.
TEST_F(LmacTest, OpeningAfterAMissingNodeReopensOnlyWhatIsClosed) {
  remove_node(kNodes[1]);  // no ".video" node
  testing::internal::CaptureStderr();
  EXPECT_EQ(dalfam_lmac_open_spi(), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "dalfam_lmac_open_spi() open failed: No such file or directory\n");
  EXPECT_GE(dalfam_lmac_node_fd(RF_NODE_MAIN), 0);  // stays open
  EXPECT_LT(dalfam_lmac_node_fd(RF_NODE_VIDEO), 0);
  EXPECT_EQ(opens(kNodes[2]), 0);

  add_node(kNodes[1]);
  int main_fd = dalfam_lmac_node_fd(RF_NODE_MAIN);
  testing::internal::CaptureStdout();
  EXPECT_EQ(dalfam_lmac_open_spi(), main_fd);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("dalfam_lmac_open_spi(): fd[0] = " + std::to_string(main_fd) + "\n"), std::string::npos);
  // The failed try on the video node is not counted, so one is the right total for it as well.
  for (const char *n : kNodes) EXPECT_EQ(opens(n), 1) << n;
  // All open: nothing is opened again.
  EXPECT_EQ(dalfam_lmac_open_spi(), main_fd);
  for (const char *n : kNodes) EXPECT_EQ(opens(n), 1) << n;

  dalfam_lmac_close_spi();
  for (int i = 0; i < RF_NODE_COUNT; ++i) EXPECT_LT(dalfam_lmac_node_fd(i), 0);
  EXPECT_EQ(dalfam_lmac_main_fd(), -1);
}

// One bank's setter and getter with the bank number and access length that their records must
// carry, so that one loop checks all three banks.
struct BankCase {
  int (*set)(uint32_t, uint32_t);
  uint32_t (*get)(uint32_t);
  uint8_t bank;
  uint32_t len;
};

TEST_F(LmacTest, BankAccessRecords) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);
  const BankCase cases[] = {
      {dalfam_lmac_set_baseband_reg, dalfam_lmac_get_baseband_reg, 1, 1},
      {dalfam_lmac_set_rf_reg, dalfam_lmac_get_rf_reg, 2, 4},
      {dalfam_lmac_set_pmu_reg, dalfam_lmac_get_pmu_reg, 3, 1},
  };
  // Wider than a byte: the getters of the banks with length 1 still return the whole value read,
  // uncut.
  script.reg_value = 0x12345;
  for (const auto &c : cases) {
    EXPECT_EQ(c.set(0x1231F, 0xAB), 0);  // only the low byte is the register
    EXPECT_EQ(c.get(0x09), 0x12345u);
    auto regs = take_regs();
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].bank, c.bank);
    EXPECT_EQ(regs[0].addr, 0x1F);
    EXPECT_EQ(regs[0].value, 0xABu);
    EXPECT_EQ(regs[0].len, c.len);
    EXPECT_EQ(regs[1].addr, 0x09);
    // The record shows the request as the getter passed it in. Both value fields are zero there,
    // although the getter then returned 0x12345.
    EXPECT_EQ(regs[1].value, 0u);
    EXPECT_EQ(regs[1].read_value, 0u);
  }
  EXPECT_EQ(dalfam_lmac_set_lowermac_reg(0x0400000C, 7, 4), 0);
  // Refused before the driver is called, so only the write before it shows up in the record.
  EXPECT_EQ(dalfam_lmac_set_lowermac_reg(0x0C, 7, 5), -1);  // no such access length
  auto regs = take_regs();
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].bank, 0);
  EXPECT_EQ(regs[0].addr, 0x0C);
}

TEST_F(LmacTest, FailingRegisterAndControlCallsAreReported) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);
  // The script fails each register call with EFAULT, whose text is "Bad address". A getter has no
  // separate status and reports failure as a value with all bits set, while a setter returns -1.
  script.reg_rc = -EFAULT;
  testing::internal::CaptureStderr();
  EXPECT_EQ(dalfam_lmac_get_rf_reg(31), 0xFFFFFFFFu);
  EXPECT_EQ(dalfam_lmac_set_pmu_reg(6, 0x41), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "dalfam_lmac_get_rf_reg() ioctl failed: Bad address\n"
            "dalfam_lmac_set_pmu_reg() ioctl failed: Bad address\n");

  // Without the main node every call fails the same way, without a crash.
  dalfam_lmac_close_spi();
  testing::internal::CaptureStderr();
  EXPECT_EQ(dalfam_lmac_reset(), -1);
  EXPECT_EQ(dalfam_lmac_stop_transmit_and_wait_clear(), -1);
  uint32_t history[2] = {5, 6};
  // Type 9 is one that the ack list accepts, so this failure comes from the closed node and not
  // from the type check. The caller's history must keep its old values.
  EXPECT_EQ(dalfam_lmac_get_spi_ack_list(history, 9), -1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("dalfam_lmac_reset() ioctl failed: Bad file descriptor\n"), std::string::npos) << err;
  EXPECT_NE(err.find("dalfam_lmac_get_spi_ack_list() ioctl failed: "), std::string::npos) << err;
  EXPECT_EQ(history[0], 5u);
  EXPECT_EQ(history[1], 6u);
}

TEST_F(LmacTest, ControlCodes) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);
  EXPECT_EQ(dalfam_lmac_reset(), 0);
  EXPECT_EQ(dalfam_lmac_stop_transmit_and_wait_clear(), 0);
  EXPECT_EQ(dalfam_lmac_stop_transmit(), 0);
  EXPECT_EQ(dalfam_lmac_resume_transmit(), 0);
  EXPECT_EQ(dalfam_lmac_wait_spi_master_beacon_interrupted(), 0);
  std::lock_guard lock(script.mu);
  // Compares the whole list, so the order counts, and opening the nodes must not send a control
  // code of its own.
  EXPECT_EQ(script.controls,
            (std::vector<unsigned long>{VANTRX_IOC_RESET_RF, VANTRX_IOC_TX_STOP_WAIT_CLEAR, VANTRX_IOC_TX_STOP,
                                        VANTRX_IOC_TX_RESUME, VANTRX_IOC_WAIT_BEACON}));
}

TEST_F(LmacTest, AckListByHeaderType) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);
  // The 64-bit history is split into two words, the low one first: 0x100000005 gives history[0] =
  // 5 and history[1] = 1. The 3 is the return value.
  script.ack = vantrx_ack_list{3, 0, 0x100000005ull};
  uint32_t history[2] = {9, 9};
  // A beacon header has no ack list: the call returns -1 and leaves the history alone.
  EXPECT_EQ(dalfam_lmac_get_spi_ack_list(history, RF_HDR_BEACON), -1);
  EXPECT_EQ(history[0], 9u);
  EXPECT_EQ(history[1], 9u);
  for (int type : {5, 9, 11, 13}) {
    EXPECT_EQ(dalfam_lmac_get_spi_ack_list(history, type), 3) << type;
    EXPECT_EQ(history[0], 5u);
    EXPECT_EQ(history[1], 1u);
  }
}

// A register index holds, from the top byte down, the access length, the field width (0 for the
// whole register), the field's lowest bit and the register number. 0x01030029 is thus a three-bit
// field at bit 0 of register 0x29, accessed as one byte.
TEST_F(LmacTest, FieldWritesKeepTheShadowAndCheckTheWidth) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);
  script.reg_value = 0x26;  // every register reads 0x26 into the shadow
  lmac_shadow_load();
  take_regs();

  testing::internal::CaptureStdout();
  // Three bits hold at most 7, so 8 is refused before anything reaches the chip.
  EXPECT_EQ(mac_reg_write(0x01030029, 8), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Error: Value (0x8) is larger than allowed maximum (0x7) for the given width\n");
  EXPECT_TRUE(take_regs().empty());

  // The shadow holds 0x26, binary 100110. Replacing its low three bits, 110, with 100 gives 0x24,
  // and the whole byte is written.
  EXPECT_EQ(mac_reg_write(0x01030029, 4), 0);  // bits 0-2 of LMAC_ACK_POWER
  EXPECT_EQ(mac_reg_write(0x01010035, 1), 0);  // bit 0 of LMAC_CONFIG3
  auto regs = take_regs();
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0].addr, 0x29);
  EXPECT_EQ(regs[0].value, 0x24u);
  EXPECT_EQ(regs[0].len, 1u);
  EXPECT_EQ(regs[1].addr, 0x35);
  EXPECT_EQ(regs[1].value, 0x27u);  // the other bits as the shadow holds them
  EXPECT_EQ(regs[1].len, 1u);

  // Whole registers keep the bytes of their access length.
  EXPECT_EQ(mac_reg_write(0x0400000C, 0xA1B2C3D4), 0);
  // Access length 2 keeps the low two bytes, so 0x12345 goes out as 0x2345. The next write asks
  // for length 3, which is refused and leaves no record.
  EXPECT_EQ(mac_reg_write(0x0200000B, 0x12345), 0);
  EXPECT_EQ(mac_reg_write(0x03000007, 1), -1);
  regs = take_regs();
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[1].value, 0x2345u);
  EXPECT_EQ(regs[1].len, 2u);
}

TEST_F(LmacTest, ReadsComeFromTheShadowExceptTheChipOwnedOnes) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);
  script.reg_value = 0;
  lmac_shadow_load();
  ASSERT_EQ(mac_reg_write(0x0400000C, 0x12FFFFFF), 0);
  ASSERT_EQ(mac_reg_write(0x0103032B, 5), 0);
  take_regs();
  EXPECT_EQ(mac_reg_read(0x0400000C), 0x12FFFFFFu);
  EXPECT_EQ(mac_reg_read(0x0103032B), 5u);
  // The field just written is three bits wide from bit 3, so 5 appears in the whole register as
  // 0x28. The other bits are zero from the load.
  EXPECT_EQ(mac_reg_read(0x0100002B), 5u << 3);
  EXPECT_TRUE(take_regs().empty());  // no ioctl

  // Changed after the shadow was loaded with zeros, so a read served from the shadow would return
  // 0. With 0x0005, bits 0, 1 and 2 of register 0x35 read 1, 0 and 1.
  script.reg_value = 0x0005;  // the chip set LMAC_CONFIG3 bits 0 and 2
  const std::pair<uint32_t, uint32_t> chip_owned[] = {
      {0x01010035, 1}, {0x01010135, 0}, {0x01010235, 1}, {0x0200000B, 5}, {0x02000011, 5}};
  for (auto [index, want] : chip_owned) {
    EXPECT_EQ(mac_reg_read(index), want) << std::hex << index;
    auto regs = take_regs();
    ASSERT_EQ(regs.size(), 1u) << std::hex << index;
    // A field read also fetches its whole register, with the length from the index's top byte, and
    // cuts the field out afterwards.
    EXPECT_EQ(regs[0].addr, index & 0xFF);
    EXPECT_EQ(regs[0].len, index >> 24);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(mac_reg_read(0x0300000C), 0xFFFFFFFFu);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "dalfam_mw_set_mac_reg occur error, wrong reg_access_len, 3\n");
}

// Register numbers 0x7F and 0xFF are turned down before any ioctl, for whole registers and fields
// alike. A write returns -1 and a read gives all ones.
TEST_F(LmacTest, RegistersOutsideTheMapAreRefused) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mac_reg_write(0x010000FF, 1), -1);
  EXPECT_EQ(mac_reg_write(0x0101007F, 1), -1);
  EXPECT_EQ(mac_reg_read(0x010000FF), 0xFFFFFFFFu);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(take_regs().empty());
}

TEST_F(LmacTest, ShadowLoadReadsTheMirroredRegistersWithTheirLengths) {
  ASSERT_GE(dalfam_lmac_open_spi(), 0);
  lmac_shadow_load();
  auto regs = take_regs();
  std::map<int, uint32_t> read;
  for (const auto &r : regs) read[r.addr] = r.len;
  // Looked up with count(), because operator[] would add the missing register to the map.
  for (int r : {0x0E, 0x0F, 0x10, 0x1C, 0x1D, 0x22, 0x23, 0x24, 0x41, 0x49, 0x1F, 0x50}) EXPECT_EQ(read.count(r), 0u) << r;
  // A register that was not read would give length 0 here, so these lines check both that it was
  // read and how.
  EXPECT_EQ(read[0x08], 2u);  // LMAC_D_EVEN_SECTION
  EXPECT_EQ(read[0x35], 1u);  // LMAC_CONFIG3
  EXPECT_EQ(read[0x0C], 4u);
  EXPECT_EQ(read[0x21], 4u);
  EXPECT_EQ(read[0x78], 4u);
  EXPECT_EQ(read[0x40], 2u);
  // Counts the records and not the map's entries, so a register read twice would break the total
  // of 67.
  EXPECT_EQ(regs.size(), 14u + 11u + 1u + 1u + 28u + 12u);
}

TEST(LmacRegMap, NamesSitAtTheirNumbers) {
  const std::pair<int, const char *> cases[] = {{0x00, "LMAC_CONFIG"},      {0x1E, "LMAC_WAKE_ID"},
                                                {0x21, "LMAC_ID"},          {0x44, "LMAC_SLV_LBT_DLY_TIME"},
                                                {0x49, "LMAC_DES_STATUS"},  {0x73, "LMAC_MBIST"},
                                                {0x7E, "LMAC_DBG_ADDR2"},   {0x45, ""}};
  for (auto [r, name] : cases) EXPECT_STREQ(lmac_reg_name(uint8_t(r)), name) << r;
}

}  // namespace
}  // namespace camd::rflink_test
