// The option table of rf_setopt and rf_getopt, and the configuration block.
#include <cstring>

#include "api/rf_internal.h"
#include "chip/hopping.h"
#include "context/rf_context.h"
#include "link/rf_link_ctx.h"
#include "link/rf_request.h"
#include "lmac/lmac_shadow.h"

namespace {

// Each option code leads to one of three stores: a word of a process-wide block, a field of the
// current context, or a chip register. A set call looks up its rule, passes the checks, then
// stores a block word, posts a re-initialisation request or enters the per-option switch. Block
// words wait in g_block until rf_config_block_apply copies them into a context. Reads do not
// mirror writes: depending on the code, the getter asks the context, the chip or the block.
constexpr int kErrNotInit = -1;
constexpr int kErrInval = -22;
constexpr int kErrFault = -14;
constexpr int kErrNoOpt = -92;
constexpr int kTableLen = 80;  // hopping table and channel map, bytes

// The block lives for the process once an option made it.
uint32_t g_block[kRfConfigWords];
// Tells a block that was never made from one whose words are all zero; while it is false,
// rf_config_block_apply leaves the context alone.
bool g_block_made = false;

// Word of a block option, or -1.
int block_word(int code) {
  // These indices are a layout shared with rf_config_block_apply: 0 to 4 are the periods, 5 to 15
  // single settings, 16 to 19 the VCO table. Change both places together.
  switch (code) {
    case RF_OPT_BROADCAST_PERIOD: return 0;
    case RF_OPT_CHECK_LINK_PERIOD: return 1;
    case RF_OPT_LINK_TIMEOUT: return 2;
    case RF_OPT_TOUCH_TIMEOUT: return 3;
    case RF_OPT_INQUIRY_WAIT: return 4;
    case RF_OPT_P_LISTEN: return 5;
    case RF_OPT_MAX_NUM_BC: return 6;
    case RF_OPT_CAL7_COUNT: return 7;
    case RF_OPT_CAL7_WAIT: return 8;
    case RF_OPT_CAL8_COUNT: return 9;
    case RF_OPT_CAL8_WAIT: return 10;
    case RF_OPT_VCO_TRIES: return 11;
    case RF_OPT_VCO_WAIT: return 12;
    case RF_OPT_D_EVEN_SECTION: return 13;
    case RF_OPT_PLCP_OFFSET: return 14;
    case RF_OPT_VCO_FORCE: return 15;
    case RF_OPT_VCO_TABLE0: return 16;
    case RF_OPT_VCO_TABLE1: return 17;
    case RF_OPT_VCO_TABLE2: return 18;
    case RF_OPT_VCO_TABLE3: return 19;
    default: return -1;
  }
}

// What rf_setopt checks before it acts.
struct SetRule {
  bool needs_init;
  int length;  // required length; 0 = not checked
};

// False means unknown. The default branch then leaves the caller's {false, 0} in place, so such a
// code skips the context and length checks.
bool set_rule(int code, SetRule *rule) {
  switch (code) {
    case RF_OPT_DATA_PHY_MODE:
    case RF_OPT_DATA_POWER_LEVEL:
    case RF_OPT_DATA_POWER_TRIM:
    case RF_OPT_BEACON_POWER_LEVEL:
    case RF_OPT_BEACON_POWER_TRIM:
    case RF_OPT_ACK_POWER_LEVEL:
    case RF_OPT_ACK_POWER_TRIM:
    case RF_OPT_SEND_TIMEOUT:
    case RF_OPT_RX_CRC_CHECK: *rule = {true, 4}; return true;
    case RF_OPT_HOPPING_TABLE:
    case RF_OPT_CHANNEL_MAP: *rule = {true, kTableLen}; return true;
    case RF_OPT_REINIT: *rule = {true, 0}; return true;
    // Block options as well, but listed here to escape the length of 4 that the default branch
    // demands; rf_setopt still reads one whole word from value.
    case RF_OPT_PLCP_OFFSET:
    case RF_OPT_D_EVEN_SECTION: *rule = {false, 0}; return true;
    case 0x3003: *rule = {false, 4}; return false;  // checked like its neighbours, then unknown
    default:
      // The remaining block options need no context, so they can be set before the library is
      // initialised.
      if (block_word(code) < 0) return false;
      *rule = {false, 4};
      return true;
  }
}

int post_reinit(RfContext &c) {
  RfLinkRequest r{};
  r.command = RF_REQ_REINIT;
  return post_request(*c.link, r);
}

// A power field written at once (between the LMAC_CONFIG2 clear and set) and kept.
int set_power(RfRegIndex index, uint32_t value, uint32_t max, uint8_t *keep) {
  // Checked first, so a refused value changes neither the kept field nor the register. The kept
  // copy matters because lmac_apply_settings writes the register from it whenever it runs.
  if (value > max) return kErrInval;
  *keep = static_cast<uint8_t>(value);
  lmac_config2_clear_bits54();
  mac_reg_write(index, value);
  lmac_config2_set_bits54();
  return 0;
}

// Relies on rf_setopt having established a live context, a non-null value and the required length;
// the two table options read 80 bytes from value.
int set_known(RfContext &c, int code, const uint32_t *value) {
  uint32_t v = *value;
  switch (code) {
    case RF_OPT_DATA_PHY_MODE:
      if (v != 5 && v != 9 && v != 10) return kErrInval;
      c.data_phy_mode = v;
      return 0;
    case RF_OPT_DATA_POWER_LEVEL:
      if (v > 4) return kErrInval;
      c.data_power_level = v;
      return 0;
    case RF_OPT_DATA_POWER_TRIM:
      if (v > 7) return kErrInval;
      c.data_power_trim = v;
      return 0;
    case RF_OPT_BEACON_POWER_LEVEL: return set_power(kIdxBeaconPowerLevel, v, 4, &c.lmac.beacon_power_level);
    case RF_OPT_BEACON_POWER_TRIM: return set_power(kIdxBeaconPowerTrim, v, 7, &c.lmac.beacon_power_trim);
    case RF_OPT_ACK_POWER_LEVEL: return set_power(kIdxAckPowerLevel, v, 4, &c.lmac.ack_power_level);
    case RF_OPT_ACK_POWER_TRIM: return set_power(kIdxAckPowerTrim, v, 7, &c.lmac.ack_power_trim);
    case RF_OPT_SEND_TIMEOUT: c.send_timeout_ms = v; return 0;
    case RF_OPT_RX_CRC_CHECK: c.rx_crc_check = v != 0 ? 1 : 0; return 0;
    case RF_OPT_HOPPING_TABLE:
      // Mode 7 makes build_hopping_table pick the user table. Nothing is written to the chip here,
      // so mode and table must both be in place before the request is posted.
      c.lmac.hopping_mode = 7;
      std::memcpy(c.lmac.user_hop_table, value, kHopTableLen);
      return post_reinit(c);
    case RF_OPT_CHANNEL_MAP:
      // Unlike the hopping table, the map goes to the chip at once and needs no re-initialisation.
      c.lmac.chmap_set = 1;
      std::memcpy(c.lmac.chmap, value, kChannelMapLen);
      lmac_config2_clear_bits54();
      dalfam_lmac_set_channel_map(LMAC_INQR_CHMAP, c.lmac.chmap);
      lmac_config2_set_bits54();
      return 0;
    default: return kErrNoOpt;
  }
}

}  // namespace

const uint32_t *rf_config_block() { return g_block_made ? g_block : nullptr; }

void rf_config_block_forget() {
  g_block_made = false;
  std::memset(g_block, 0, sizeof(g_block));
}

void rf_config_block_apply(RfContext &c, uint32_t period_ms[5]) {
  if (!g_block_made) return;
  const uint32_t *b = g_block;
  for (int i = 0; i < 5; ++i) period_ms[i] = b[i];
  // Once the block exists all its words are copied, including those never set, which are 0.
  // lmac_fill_defaults turns 0 into a default for the fields it covers, and lmac_init skips
  // max_num_bc and plcp_offset when they are 0.
  RfLmacConfig &m = c.lmac;
  // Byte fields keep the low 8 bits: 300 arrives as 44, and 256 as 0, which lmac_fill_defaults
  // then makes 160.
  m.p_listen = static_cast<uint8_t>(b[5]);
  m.max_num_bc = static_cast<uint8_t>(b[6]);
  m.cal7_count = static_cast<uint8_t>(b[7]);
  m.cal7_wait_ms = b[8];
  m.cal8_count = static_cast<uint8_t>(b[9]);
  m.cal8_wait_ms = b[10];
  m.vco_tries = static_cast<uint8_t>(b[11]);
  m.vco_wait_ms = b[12];
  m.d_even_section = b[13];
  m.plcp_offset = static_cast<uint16_t>(b[14]);
  m.vco_force = static_cast<uint8_t>(b[15]);
  for (int i = 0; i < 4; ++i) m.vco_table[i] = b[16 + i];
}

int rf_setopt(int code, const uint32_t *value, int length) {
  RfContextHold c;
  SetRule rule{false, 0};
  bool known = set_rule(code, &rule);
  // The order of the checks decides which error a caller sees: missing context, wrong length, null
  // value, unknown code.
  if (rule.needs_init && !c) return kErrNotInit;
  if (rule.length != 0 && length != rule.length) return kErrInval;
  int word = block_word(code);
  // Comes before the null check, so a block option with a null value returns kErrFault and still
  // makes the block.
  if (word >= 0) g_block_made = true;
  if (value == nullptr && code != RF_OPT_REINIT) return kErrFault;
  if (!known) return kErrNoOpt;
  if (word >= 0) {
    g_block[word] = *value;
    return 0;
  }
  // The rule for this code requires a context, so the dereference is covered by the check above.
  if (code == RF_OPT_REINIT) return post_reinit(*c.get());
  return set_known(*c.get(), code, value);
}

int rf_getopt(int code, uint32_t *value, uint32_t *length) {
  if (value == nullptr || length == nullptr) return kErrFault;
  RfContextHold c;
  auto *bytes = reinterpret_cast<uint8_t *>(value);
  switch (code) {
    case RF_OPT_DATA_PHY_MODE:
    case RF_OPT_DATA_POWER_LEVEL:
    case RF_OPT_DATA_POWER_TRIM:
      if (*length != 4) return kErrFault;
      if (!c) return kErrNotInit;
      *value = code == RF_OPT_DATA_PHY_MODE      ? c->data_phy_mode
               : code == RF_OPT_DATA_POWER_LEVEL ? c->data_power_level
                                                 : c->data_power_trim;
      return 0;
    case RF_OPT_PLCP_OFFSET:
      // The answer is the live register, not the block word stored under the same code, so a newly
      // set offset shows only once it has reached the chip.
      if (*length != 4) return kErrFault;
      *value = mac_reg_read(kIdxPlcpOffset);
      return 0;
    case RF_OPT_SEND_TIMEOUT:
      if (*length != 4) return kErrInval;
      if (!c) return kErrNotInit;
      *value = c->send_timeout_ms;
      return 0;
    case RF_OPT_HOPPING_TABLE:
      if (*length < kTableLen) return kErrInval;
      lmac_config2_clear_bits54();
      read_freq_table(bytes, kHopTableLen);
      lmac_config2_set_bits54();
      return 0;
    case RF_OPT_CHANNEL_MAP:
      if (*length < kTableLen) return kErrInval;
      lmac_config2_clear_bits54();
      // The whole room is passed on: with a length of 100, 80 flags are filled and the last 20
      // bytes cleared.
      dalfam_lmac_get_channel_map(LMAC_INQR_CHMAP, bytes, static_cast<int>(*length));
      lmac_config2_set_bits54();
      return 0;
    case RF_OPT_VCO_TABLE0:
    case RF_OPT_VCO_TABLE1:
    case RF_OPT_VCO_TABLE2:
    case RF_OPT_VCO_TABLE3:
      if (*length < 4) return kErrFault;
      // These words come from the context, where a successful calibration stores its results, so
      // they can differ from the ones set. The index below needs the four codes to be consecutive.
      if (!c) return kErrNotInit;
      *value = c->lmac.vco_table[code - RF_OPT_VCO_TABLE0];
      *length = 4;
      return 0;
    case RF_OPT_VCO_FORCE:
      if (*length < 4) return kErrFault;
      // Not initialised means here that no block has been made; the context is not consulted.
      if (!g_block_made) return kErrNotInit;
      *value = g_block[block_word(RF_OPT_VCO_FORCE)];
      *length = 4;
      return 0;
    default: return kErrNoOpt;
  }
}
