#pragma once
// The lower-MAC configuration that the chip initialisation applies.
#include <cstdint>

inline constexpr int kHopTableLen = 80;
inline constexpr int kChannelMapLen = 80;

struct RfLmacConfig {
  int32_t role;              // 0 slave, 1 master
  uint8_t op_mode_sel;       // 2: LMAC_OP_MODE 4 and LMAC_CONFIG4 bit 2; else 0 and 0
  uint8_t slot_rate;         // LMAC_D_SLOT: 0 -> 10000, 1 -> 5000, 2 -> 2500
  uint8_t beacon_power_level;
  uint8_t beacon_power_trim;
  uint8_t ack_power_level;
  uint8_t ack_power_trim;
  uint8_t hopping_mode;
  uint8_t user_hop_table[kHopTableLen];  // hopping mode 7
  uint8_t chmap_set;
  uint8_t chmap[kChannelMapLen];
  uint32_t master_id;
  uint32_t slave_id[4];
  uint32_t lmac_id;
  uint8_t p_listen;    // LMAC_P_LISTEN when non-zero
  uint8_t max_num_bc;  // LMAC_MAX_NUM_BC when non-zero
  uint8_t cal7_count;  // RF 31 := 7 steps before the VCO calibration
  uint32_t cal7_wait_ms;
  uint8_t cal8_count;  // RF 31 := 8 steps
  uint32_t cal8_wait_ms;
  uint8_t vco_tries;
  uint32_t vco_wait_ms;
  uint32_t d_even_section;
  uint8_t vco_force;         // use vco_table and pass a failed calibration
  uint32_t vco_table[4];     // RF 7-10; overwritten by every successful calibration
  uint16_t plcp_offset;      // LMAC_PLCP_OFFSET when non-zero
};

// The slave role's settings: beacon and ACK power 4 / trim 0, op-mode selector
// 2, slot rate 1, hopping mode 8, no channel map, master id 0, own slave id
// and LMAC id = local_id. Other fields are left as they are.
void lmac_config_slave(RfLmacConfig &c, uint32_t local_id);
// Puts the defaults into every one of P_LISTEN, the calibration step counts and
// waits, the VCO tries and wait and D_EVEN_SECTION that is 0.
void lmac_fill_defaults(RfLmacConfig &c);
