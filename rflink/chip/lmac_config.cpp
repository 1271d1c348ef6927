// Defaults of the lower-MAC configuration.
#include "chip/lmac_config.h"

// Supplies the slave role's fixed settings and, separately, replaces zero tuning values, treating
// 0 as not chosen.
void lmac_config_slave(RfLmacConfig &c, uint32_t local_id) {
  c.role = 0;
  c.op_mode_sel = 2;
  c.slot_rate = 1;
  c.beacon_power_level = 4;
  c.beacon_power_trim = 0;
  c.ack_power_level = 4;
  c.ack_power_trim = 0;
  c.hopping_mode = 8;
  c.chmap_set = 0;
  c.master_id = 0;
  c.slave_id[0] = local_id;
  c.lmac_id = local_id;
}

// Non-zero values survive, so repeated starts keep earlier choices. lmac_init calls this before
// calibrating, which guarantees at least one try.
void lmac_fill_defaults(RfLmacConfig &c) {
  if (c.p_listen == 0) c.p_listen = 160;
  if (c.cal7_count == 0) c.cal7_count = 3;
  if (c.cal7_wait_ms == 0) c.cal7_wait_ms = 30;
  if (c.cal8_count == 0) c.cal8_count = 3;
  if (c.cal8_wait_ms == 0) c.cal8_wait_ms = 30;
  if (c.vco_tries == 0) c.vco_tries = 10;
  if (c.vco_wait_ms == 0) c.vco_wait_ms = 100;
  if (c.d_even_section == 0) c.d_even_section = 1200;
}
