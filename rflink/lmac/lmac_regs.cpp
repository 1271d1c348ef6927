// Register bank ioctls and the lower-MAC register map.
#include "lmac/lmac_regs.h"

#include <cerrno>

#include "devnode.h"
#include "lmac/lmac_dev.h"
#include "rf_log.h"
#include "vantrx_ioctl.h"

namespace {

// Reads and writes chip registers in four banks through two ioctls on the main node, and describes
// the lower-MAC bank in a constant table of lengths and names. The public accessors only choose
// the bank and the access length; reg_set and reg_get check the length, fill the request and
// report failures under the accessor's name. The table is not consulted on access, so a caller has
// to pass a lower-MAC register's length itself, for instance from lmac_reg_access_len.
struct RegInfo {
  uint8_t len;
  const char *name;
};

// The position in the array is the register number, so empty rows must stay to keep later ones in
// place. Length 0 marks a number without a register, such as 0x1F, 0x20 and 0x45.
constexpr RegInfo kMap[kLmacRegCount] = {
    {1, "LMAC_CONFIG"}, {1, "LMAC_CONFIG2"}, {1, "LMAC_STATUS"}, {1, "LMAC_INQR_CHMAP"}, {1, "LMAC_RF_CH"},
    {1, "LMAC_RF_SETTING"}, {4, "LMAC_FCTRL"}, {2, "LMAC_D_SLOT"}, {8, "LMAC_D_EVEN_SECTION"},
    {1, "LMAC_OP_MODE"}, {2, "LMAC_HALF_T_DELTA"}, {2, "LMAC_PLCP_OFFSET"}, {4, "LMAC_MASTER_ID"},
    {4, "LMAC_SLAVE_ID"}, {1, "LMAC_W_BB_ADDR"}, {1, "LMAC_R_BB_ADDR"}, {1, "LMAC_BB_DATA"},
    {2, "LMAC_SLOT_NUM"}, {1, "LMAC_TIMER_ENABLE"}, {1, "LMAC_TIME_STATUS"}, {1, "LMAC_P_LISTEN"},
    {1, "LMAC_NEW_CONN_D"}, {2, "LMAC_P_AFH"}, {2, "LMAC_LINK_D"}, {2, "LMAC_P_PB"}, {2, "LMAC_AFH_INST"},
    {2, "LMAC_SLEEP_INST"}, {1, "LMAC_NUMBER_OF_PROBE"}, {1, "LMAC_FREQ_TABLE"}, {1, "LMAC_CHANNEL_MAP"},
    {4, "LMAC_WAKE_ID"}, {0, ""}, {0, ""}, {4, "LMAC_ID"}, {1, "LMAC_WRITE_RF_ADDR1"},
    {1, "LMAC_READ_RF_ADDR1"}, {4, "LMAC_RF_DATA1"}, {2, "LMAC_CONFIG5"}, {2, "LMAC_T_REGU_ON"},
    {2, "LMAC_T_VCO_ON"}, {2, "LMAC_T_CLR_DIG_ISO"}, {1, "LMAC_ACK_POWER"}, {1, "LMAC_WAKE_POWER"},
    {1, "LMAC_BEACON_POWER"}, {2, "LMAC_DPSM_INST"}, {1, "LMAC_P_DPSM_RX"}, {2, "LMAC_P_DPSM"},
    {1, "LMAC_RF_CHANNEL_DPSM"}, {1, "LMAC_RAND_NP"}, {2, "LMAC_HALF_T_DELTA2"}, {1, "LMAC_PMU_ADDR"},
    {1, "LMAC_PMU_DATA"}, {2, "LMAC_FCTRL_OFFSET"}, {2, "LMAC_CONFIG3"}, {1, "LMAC_CONFIG4"},
    {1, "LMAC_PBBC_MOD"}, {1, "LMAC_ACKWAKE_MOD"}, {4, "LMAC_SLV_ID1"}, {4, "LMAC_SLV_ID2"},
    {4, "LMAC_SLV_ID3"}, {1, "LMAC_MUL_P_PB"}, {1, "LMAC_INQR_NUM"}, {2, "LMAC_INQR_START"},
    {1, "LMAC_MAX_NUM_BC"}, {2, "LMAC_E_SEC_STB"}, {8, "LMAC_RX_BUF_BASE"}, {1, "LMAC_LBT_CONFIG"},
    {2, "LMAC_MST_LBT_DLY_TIME"}, {2, "LMAC_SLV_LBT_DLY_TIME"}, {0, ""}, {1, "LMAC_DES_E1_DATA"},
    {1, "LMAC_DES_E2_DATA"}, {1, "LMAC_DES_E4_DATA"}, {1, "LMAC_DES_STATUS"},
    // 0x4A .. 0x72: not in the map
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {1, "LMAC_MBIST"}, {1, "LMAC_MPTST_PKT"}, {1, "LMAC_OPMODE_CURR"}, {1, "LMAC_MACTXRX_STATE"},
    {1, "LMAC_SPI_STATE"}, {4, "LMAC_MACRTL_VER"}, {4, "LMAC_TOTAL_RCV_PKT"}, {4, "LMAC_GOOD_PKT"},
    {1, "LMAC_TST_CONF"}, {1, "LMAC_DBGCONF"}, {1, "LMAC_DBG_ADDR1"}, {1, "LMAC_DBG_ADDR2"},
};
// Checks rows on both sides of the long gap at build time. One row missing before 0x21 would put a
// one-byte row there, and one extra empty row in the gap would put length 0 at 0x73. Swapped rows
// elsewhere are not noticed.
static_assert(kMap[0x21].len == 4 && kMap[0x49].len == 1 && kMap[0x73].len == 1 && kMap[0x7E].len == 1,
              "register map rows sit at their register numbers");

// An access carries one 32-bit value, so the 8-byte rows LMAC_D_EVEN_SECTION and LMAC_RX_BUF_BASE
// cannot be accessed with their table length, and the 0 of an unmapped register is refused too.
bool valid_len(uint32_t length) { return length >= 1 && length <= 4; }

int reg_set(const char *func, uint8_t bank, uint32_t reg, uint32_t value, uint32_t length) {
  if (!valid_len(length)) {
    rf_log(func, "invalid access length %u\n", length);
    return -1;
  }
  vantrx_reg_access a{};
  a.bank = bank;
  // The address field is 8 bits wide, so register numbers have to stay below 256.
  a.addr = static_cast<uint8_t>(reg);
  a.value = value;
  a.len = length;
  if (devnode_ioctl(dalfam_lmac_main_fd(), VANTRX_IOC_REG_SET, &a) < 0) {
    rf_syserr(func, "ioctl failed", errno);
    return -1;
  }
  return 0;
}

// The return value carries the data, so a bad length or a failed ioctl is returned as 0xFFFFFFFF
// and the reason goes to the log.
uint32_t reg_get(const char *func, uint8_t bank, uint32_t reg, uint32_t length) {
  if (!valid_len(length)) {
    rf_log(func, "invalid access length %u\n", length);
    return 0xFFFFFFFFu;
  }
  vantrx_reg_access a{};
  a.bank = bank;
  a.addr = static_cast<uint8_t>(reg);
  a.len = length;
  if (devnode_ioctl(dalfam_lmac_main_fd(), VANTRX_IOC_REG_GET, &a) < 0) {
    rf_syserr(func, "ioctl failed", errno);
    return 0xFFFFFFFFu;
  }
  return a.read_value;
}

}  // namespace

uint32_t lmac_reg_access_len(uint8_t reg) { return reg < kLmacRegCount ? kMap[reg].len : 0; }
const char *lmac_reg_name(uint8_t reg) {
  // Rows written as {} have a null name; they and numbers beyond the table give an empty string,
  // so the result can be printed without a check.
  return reg < kLmacRegCount && kMap[reg].name != nullptr ? kMap[reg].name : "";
}

// The baseband and PMU registers are one byte wide, the RF registers four.
int dalfam_lmac_set_lowermac_reg(uint32_t index, uint32_t value, uint32_t length) {
  // Lower-MAC registers differ in width, so the length comes from the caller here, while the other
  // banks use a fixed one.
  return reg_set(__func__, RF_BANK_LMAC, index, value, length);
}
uint32_t dalfam_lmac_get_lowermac_reg(uint32_t index, uint32_t length) {
  return reg_get(__func__, RF_BANK_LMAC, index, length);
}
int dalfam_lmac_set_baseband_reg(uint32_t reg, uint32_t value) {
  return reg_set(__func__, RF_BANK_BASEBAND, reg, value, 1);
}
uint32_t dalfam_lmac_get_baseband_reg(uint32_t reg) { return reg_get(__func__, RF_BANK_BASEBAND, reg, 1); }
int dalfam_lmac_set_rf_reg(uint32_t reg, uint32_t value) { return reg_set(__func__, RF_BANK_RF, reg, value, 4); }
uint32_t dalfam_lmac_get_rf_reg(uint32_t reg) { return reg_get(__func__, RF_BANK_RF, reg, 4); }
int dalfam_lmac_set_pmu_reg(uint32_t reg, uint32_t value) { return reg_set(__func__, RF_BANK_PMU, reg, value, 1); }
uint32_t dalfam_lmac_get_pmu_reg(uint32_t reg) { return reg_get(__func__, RF_BANK_PMU, reg, 1); }
