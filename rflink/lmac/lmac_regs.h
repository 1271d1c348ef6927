#pragma once
// The transceiver's register banks and the packed lower-MAC register index.
//
// RfRegIndex names a lower-MAC register or a bit field in it:
//   access length in bytes << 24 | field width << 16 | field bit offset << 8 | register
// Width and offset 0 mean the whole register.
#include <cstdint>

using RfRegIndex = uint32_t;

constexpr RfRegIndex rf_reg_index(uint32_t len, uint32_t width, uint32_t offset, uint32_t reg) {
  return (len & 0xFF) << 24 | (width & 0xFF) << 16 | (offset & 0xFF) << 8 | (reg & 0xFF);
}
constexpr uint32_t rf_reg_len(RfRegIndex i) { return i >> 24 & 0xFF; }
constexpr uint32_t rf_reg_width(RfRegIndex i) { return i >> 16 & 0xFF; }
constexpr uint32_t rf_reg_offset(RfRegIndex i) { return i >> 8 & 0xFF; }
constexpr uint32_t rf_reg_num(RfRegIndex i) { return i & 0xFF; }

// Register banks of the chip.
enum RfBank : uint8_t { RF_BANK_LMAC = 0, RF_BANK_BASEBAND = 1, RF_BANK_RF = 2, RF_BANK_PMU = 3 };

// Lower-MAC registers the library uses (the whole map is in lmac_regs.cpp).
enum RfLmacReg : uint8_t {
  LMAC_CONFIG = 0x00,
  LMAC_CONFIG2 = 0x01,
  LMAC_STATUS = 0x02,
  LMAC_INQR_CHMAP = 0x03,
  LMAC_RF_CH = 0x04,
  LMAC_RF_SETTING = 0x05,
  LMAC_D_SLOT = 0x07,
  LMAC_D_EVEN_SECTION = 0x08,
  LMAC_OP_MODE = 0x09,
  LMAC_PLCP_OFFSET = 0x0B,
  LMAC_MASTER_ID = 0x0C,
  LMAC_SLAVE_ID = 0x0D,
  LMAC_SLOT_NUM = 0x11,
  LMAC_P_LISTEN = 0x14,
  LMAC_FREQ_TABLE = 0x1C,
  LMAC_CHANNEL_MAP = 0x1D,
  LMAC_ID = 0x21,
  LMAC_CONFIG5 = 0x25,
  LMAC_T_REGU_ON = 0x26,
  LMAC_T_VCO_ON = 0x27,
  LMAC_T_CLR_DIG_ISO = 0x28,
  LMAC_ACK_POWER = 0x29,
  LMAC_BEACON_POWER = 0x2B,
  LMAC_CONFIG3 = 0x35,
  LMAC_CONFIG4 = 0x36,
  LMAC_SLV_ID1 = 0x39,
  LMAC_SLV_ID2 = 0x3A,
  LMAC_SLV_ID3 = 0x3B,
  LMAC_MAX_NUM_BC = 0x3F,
};

// Registers 0x00..0x7E; the shadow keeps one word for each.
inline constexpr int kLmacRegCount = 127;

// Access length in bytes of a lower-MAC register of the map (0: not in the map).
uint32_t lmac_reg_access_len(uint8_t reg);
// Name of a register of the map ("" for others).
const char *lmac_reg_name(uint8_t reg);

// Register bank access through the main node. Only the low byte of index or
// reg is sent as the register number; length is the access length (1 to 4).
// Set: 0, or -1 after the standard-error report. Get: the value read, or
// 0xFFFFFFFF (-1) after the report.
int dalfam_lmac_set_lowermac_reg(uint32_t index, uint32_t value, uint32_t length);
uint32_t dalfam_lmac_get_lowermac_reg(uint32_t index, uint32_t length);
int dalfam_lmac_set_baseband_reg(uint32_t reg, uint32_t value);
uint32_t dalfam_lmac_get_baseband_reg(uint32_t reg);
int dalfam_lmac_set_rf_reg(uint32_t reg, uint32_t value);
uint32_t dalfam_lmac_get_rf_reg(uint32_t reg);
int dalfam_lmac_set_pmu_reg(uint32_t reg, uint32_t value);
uint32_t dalfam_lmac_get_pmu_reg(uint32_t reg);
