// Chip initialisation: register set-up, VCO calibration and LMAC settings.
#include "chip/lmac_init.h"

#include "chip/hopping.h"
#include "lmac/lmac_dev.h"
#include "lmac/lmac_regs.h"
#include "lmac/lmac_shadow.h"
#include "rf_log.h"

namespace {

// RF registers 7-10 when the calibration is not forced.
constexpr uint32_t kVcoTable[4] = {0x899AB, 0x56677, 0x33445, 0x2};

constexpr uint32_t kRfVcoCal = 31;     // RF 31: calibration steps and result
constexpr uint32_t kPmuBoard = 18;     // PMU 18: bit 4 = AC board
// Compared after the register is shifted right by 4, so the low four bits do not count: 0xFFFF4
// passes.
constexpr uint32_t kVcoOk = 0xFFFF;

struct RegValue {
  uint8_t reg;
  uint32_t value;
};

// Written in the order listed, which is not register order; keep it when editing. The RF and
// baseband lists are handled the same way.
constexpr RegValue kPmuSetup[] = {{9, 0x01}, {18, 0x04}, {5, 0x85}, {6, 0x40}, {2, 0x67},
                                  {0, 0x45}, {1, 0x53}, {3, 0x56}};
// Registers 7 to 10 are absent because their values depend on vco_force and are written
// separately.
constexpr RegValue kRfSetup[] = {{1, 0x10AFF}, {2, 0xF60},    {3, 0x2AA04},  {4, 0x4072E}, {11, 0x344C},
                                 {12, 0x94824}, {13, 0x44064}, {14, 0x37410}, {22, 0x5923}, {23, 0x5127},
                                 {30, 0x2040},  {26, 0x24946}, {6, 0x4FE63}};
constexpr RegValue kBasebandSetup[] = {{0, 0xC0},   {19, 0x40},  {25, 0x35},  {29, 0x78}, {34, 0x6E},
                                       {97, 0x30},  {102, 0x01}, {106, 0x09}, {107, 0x06}, {109, 0x01},
                                       {100, 0x09}, {27, 0xF0},  {28, 0x0F}};

// The arguments are the register length in bytes, the field width in bits, its lowest bit and the
// register. A width of 0, as in whole, addresses the full register.
constexpr RfRegIndex bit(uint8_t reg, uint32_t b) { return rf_reg_index(1, 1, b, reg); }
constexpr RfRegIndex whole(uint8_t reg, uint32_t len) { return rf_reg_index(len, 0, 0, reg); }

// count times: RF 31 := step, then wait_ms.
void calibration_steps(uint32_t step, int count, uint32_t wait_ms) {
  for (int i = 0; i < count; ++i) {
    dalfam_lmac_set_rf_reg(kRfVcoCal, step);
    rf_sleep_ms(wait_ms);
  }
}

}  // namespace

int vco_calibrate(int tries, uint32_t wait_ms, uint32_t out[4]) {
  for (int t = 0; t < tries; ++t) {
    dalfam_lmac_set_rf_reg(kRfVcoCal, 4);
    rf_sleep_ms(wait_ms);
    uint32_t r = dalfam_lmac_get_rf_reg(kRfVcoCal) >> 4;
    rf_print("VCO calibration result: 0x%4X\n", r);
    if (r == kVcoOk) {
      // The words are collected locally and copied out only on success, so after a failure the
      // caller's table still holds what it had.
      uint32_t tab[4];
      for (int i = 0; i < 4; ++i) tab[i] = dalfam_lmac_get_rf_reg(7 + static_cast<uint32_t>(i));
      rf_print("Band 05~01 VCO calibration tables: 0x%5X\n", tab[0]);
      rf_print("Band 10~06 VCO calibration tables: 0x%5X\n", tab[1]);
      rf_print("Band 15~11 VCO calibration tables: 0x%5X\n", tab[2]);
      rf_print("Band    16 VCO calibration tables: 0x%5X\n", tab[3]);
      rf_print("VCO calibration Succeed!\n");
      if (out != nullptr)
        for (int i = 0; i < 4; ++i) out[i] = tab[i];
      return 0;
    }
    // Only a result of exactly 0 changes this register; dalfam_lmac_initial_rf sets it back to
    // 0x40 after the calibration.
    if (r == 0) dalfam_lmac_set_pmu_reg(6, 0x41);  // before the next try
  }
  return -1;
}

int dalfam_lmac_initial_rf(RfLmacConfig &c) {
  dalfam_lmac_set_pmu_reg(29, dalfam_lmac_get_pmu_reg(28));
  for (const auto &p : kPmuSetup) dalfam_lmac_set_pmu_reg(p.reg, p.value);
  for (const auto &r : kRfSetup) dalfam_lmac_set_rf_reg(r.reg, r.value);
  // Forced words come from the configuration. A calibration that succeeds overwrites them there,
  // so the next forced start begins from the measured words unless new ones are set.
  const uint32_t *table = c.vco_force != 0 ? c.vco_table : kVcoTable;
  for (uint32_t i = 0; i < 4; ++i) dalfam_lmac_set_rf_reg(7 + i, table[i]);

  // Steps 7 and 8 run while this register holds 0; the 0x04 from kPmuSetup is restored afterwards.
  // With the default 3 rounds of 30 ms each, the two steps take at least 180 ms.
  dalfam_lmac_set_pmu_reg(kPmuBoard, 0x00);
  calibration_steps(7, c.cal7_count, c.cal7_wait_ms);
  calibration_steps(8, c.cal8_count, c.cal8_wait_ms);
  dalfam_lmac_set_pmu_reg(kPmuBoard, 0x04);

  if (vco_calibrate(c.vco_tries, c.vco_wait_ms, c.vco_table) != 0) {
    // Without force the set-up stops here, before the RF 9 change and the baseband registers; with
    // force it carries on despite the failure.
    if (c.vco_force == 0) return kRfErrVcoCal;
    rf_log(__func__, "Force pass VCO calibration\n");
  }

  uint32_t rf9 = dalfam_lmac_get_rf_reg(9);
  rf_print("Rf Reg 0x09 = 0x%05x\n", rf9);
  // For example 0x33445 becomes 0x33345: the 3 in bits 12-15 replaces the 4 in bits 8-11. The
  // register is read after the calibration so that the change applies to its current value.
  rf9 = (rf9 & ~0xF00u) | ((rf9 >> 4) & 0xF00u);  // bits 12-15 into bits 8-11
  rf_print("Change Rf Reg 0x09 to 0x%05x\n", rf9);
  dalfam_lmac_set_rf_reg(9, rf9);

  dalfam_lmac_set_pmu_reg(6, 0x40);
  for (const auto &b : kBasebandSetup) dalfam_lmac_set_baseband_reg(b.reg, b.value);
  return 0;
}

void lmac_apply_settings(const RfLmacConfig &c) {
  mac_reg_write(bit(LMAC_CONFIG, 7), 1);
  mac_reg_write(bit(LMAC_CONFIG, 6), 1);
  mac_reg_write(bit(LMAC_CONFIG, 5), 1);
  mac_reg_write(bit(LMAC_CONFIG, 4), 0);
  // Bits 5 and 4 of this register are deliberately not touched here; lmac_init sets them as its
  // final step.
  mac_reg_write(bit(LMAC_CONFIG2, 7), 1);
  mac_reg_write(bit(LMAC_CONFIG2, 6), 1);
  mac_reg_write(bit(LMAC_CONFIG2, 0), 1);
  mac_reg_write(bit(LMAC_RF_SETTING, 2), 1);
  mac_reg_write(bit(LMAC_RF_SETTING, 0), 1);

  // A starting value: lmac_init writes a non-zero plcp_offset over it later, so this call has to
  // come first.
  mac_reg_write(whole(LMAC_PLCP_OFFSET, 2), 444);
  mac_reg_write(whole(LMAC_T_REGU_ON, 2), 660);
  mac_reg_write(whole(LMAC_T_VCO_ON, 2), 675);
  mac_reg_write(whole(LMAC_T_CLR_DIG_ISO, 2), 765);

  bool op4 = c.op_mode_sel == 2;
  mac_reg_write(whole(LMAC_OP_MODE, 1), op4 ? 4 : 0);
  mac_reg_write(bit(LMAC_CONFIG4, 2), op4 ? 1 : 0);

  constexpr RfRegIndex kConfigRole = rf_reg_index(1, 2, 1, LMAC_CONFIG);  // bits 1-2
  if (c.role == 0) {
    mac_reg_write(bit(LMAC_CONFIG4, 3), 1);
    mac_reg_write(kConfigRole, 0);
  } else {
    mac_reg_write(bit(LMAC_CONFIG4, 3), 0);
    mac_reg_write(bit(LMAC_CONFIG5, 2), 1);
    mac_reg_write(kConfigRole, 1);
  }

  constexpr uint32_t kDSlot[3] = {10000, 5000, 2500};
  // The test also guards the array index; a slot_rate of 3 or more leaves the register as it is.
  if (c.slot_rate < 3) mac_reg_write(whole(LMAC_D_SLOT, 2), kDSlot[c.slot_rate]);
  mac_reg_write(whole(LMAC_D_EVEN_SECTION, 2), c.d_even_section);

  mac_reg_write(whole(LMAC_ID, 4), c.lmac_id);
  mac_reg_write(kIdxMasterId, c.master_id);
  mac_reg_write(whole(LMAC_SLAVE_ID, 4), c.slave_id[0]);
  // A slave has just its own id, in slot 0; the other three slots are written for a master only.
  if (c.role != 0) {
    mac_reg_write(whole(LMAC_SLV_ID1, 4), c.slave_id[1]);
    mac_reg_write(whole(LMAC_SLV_ID2, 4), c.slave_id[2]);
    mac_reg_write(whole(LMAC_SLV_ID3, 4), c.slave_id[3]);
  }

  // The same four fields that rf_setopt changes at run time; writing them from the configuration
  // brings those values back at a restart.
  mac_reg_write(kIdxBeaconPowerLevel, c.beacon_power_level);
  mac_reg_write(kIdxBeaconPowerTrim, c.beacon_power_trim);
  mac_reg_write(kIdxAckPowerLevel, c.ack_power_level);
  mac_reg_write(kIdxAckPowerTrim, c.ack_power_trim);
}

int lmac_init(RfLmacConfig &c) {
  if (dalfam_lmac_open_spi() < 0) return kRfErrNoDevice;
  // Must precede the RF set-up: with a step count of 0 the calibration steps would be skipped, and
  // with 0 tries the calibration would fail without an attempt.
  lmac_fill_defaults(c);
  lmac_shadow_load();
  // The bits stay cleared through the whole set-up and are set again only when the hopping table
  // is loaded.
  lmac_config2_clear_bits54();

  int rc = dalfam_lmac_initial_rf(c);
  if (rc != 0) return rc;  // LMAC_CONFIG2 bits 5 and 4 stay cleared
  lmac_apply_settings(c);

  // Looks up to 10 times, 50 ms apart, so about half a second at most. Not finding the bit is no
  // error; the loop only decides whether the message is printed.
  for (int i = 0; i < 10; ++i) {
    if ((dalfam_lmac_get_pmu_reg(kPmuBoard) & 0x10) != 0) {
      rf_print("[UMAC INITIAL] It is the AC board !\n");
      break;
    }
    rf_sleep_ms(50);
  }

  // Zero means no write. That cannot occur for p_listen, which lmac_fill_defaults has already
  // raised to 160 if it was 0.
  if (c.p_listen != 0) mac_reg_write(whole(LMAC_P_LISTEN, 1), c.p_listen);
  if (c.max_num_bc != 0) mac_reg_write(whole(LMAC_MAX_NUM_BC, 1), c.max_num_bc);
  if (c.plcp_offset != 0) mac_reg_write(kIdxPlcpOffset, c.plcp_offset);

  apply_hopping_table(c);
  lmac_config2_set_bits54();
  return 0;
}
