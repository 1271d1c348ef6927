// Lower-MAC register shadow and bit-field writes.
#include "lmac/lmac_shadow.h"

#include <mutex>

#include "rf_log.h"

namespace {

// Keeps a copy of the lower-MAC registers in memory, so a bit field can be changed by masking a
// stored word. mac_reg_write merges the value into the word, stores the result and sends the whole
// word to the chip; mac_reg_read answers from the copy, refreshing it first for the indexes in
// read_through. lmac_shadow_load has to run before the first field write, because that write also
// sends the neighbouring bits as the copy holds them, which is zero when nothing was loaded.
std::mutex g_mu;  // the shadow and the chip writes made from it
uint32_t g_shadow[kLmacRegCount];

// Registers whose value the chip changes by itself: read before use.
bool read_through(RfRegIndex index) {
  // The whole packed index is compared, so another field of LMAC_CONFIG3 still comes from the
  // shadow.
  return index == kIdxConfig3Bit0 || index == kIdxConfig3Bit1 || index == kIdxConfig3Bit2 ||
         index == kIdxPlcpOffset || index == kIdxSlotNum;
}

// Mask of a field's value (width bits), and of the field in the register.
uint32_t width_max(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
uint32_t field_mask(uint32_t width, uint32_t offset) {
  // Bits shifted past bit 31 are dropped: width 8 at offset 28 gives 0xF0000000.
  return offset >= 32 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(width_max(width)) << offset);
}
uint32_t len_mask(uint32_t len) { return len == 1 ? 0xFFu : len == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

bool load_range(uint8_t first, uint8_t last) {
  for (unsigned r = first; r <= last; ++r) {
    uint32_t len = lmac_reg_access_len(static_cast<uint8_t>(r));
    if (r == LMAC_D_EVEN_SECTION) len = 2;
    if (r == LMAC_CONFIG3) len = 1;
    // A register that is not in the map keeps the zero set by lmac_shadow_load.
    if (len == 0) continue;
    g_shadow[r] = dalfam_lmac_get_lowermac_reg(r, len);
  }
  return true;
}

}  // namespace

void lmac_shadow_load() {
  std::lock_guard lock(g_mu);
  for (auto &w : g_shadow) w = 0;
  // The indirect-access ports (0x0E-0x10, 0x1C, 0x1D, 0x22-0x24) and 0x41-0x49
  // are not read: a read there would move the chip's port pointers.
  load_range(0x00, 0x0D);
  load_range(0x11, 0x1B);
  load_range(0x1E, 0x1E);
  load_range(0x21, 0x21);
  load_range(0x25, 0x40);
  load_range(0x73, 0x7E);
}

int mac_reg_write(RfRegIndex index, uint32_t value) {
  uint32_t reg = rf_reg_num(index), len = rf_reg_len(index);
  uint32_t width = rf_reg_width(index), offset = rf_reg_offset(index);
  // The packed number can reach 0xFF, but the shadow has only 127 words.
  if (reg >= kLmacRegCount) {
    rf_print("Error: Invalid register (0x%x)\n", reg);
    return -1;
  }
  if (len != 1 && len != 2 && len != 4) {
    rf_print("Error: Invalid reg_access_len (%u)\n", len);
    return -1;
  }
  std::lock_guard lock(g_mu);
  uint32_t word;
  if (width != 0 || offset != 0) {
    uint32_t max = width_max(width);
    if (value > max) {
      rf_print("Error: Value (0x%x) is larger than allowed maximum (0x%x) for the given width\n", value, max);
      return -1;
    }
    uint32_t mask = field_mask(width, offset);
    // Writing 5 to kIdxBeaconPowerTrim (width 3, offset 3) over 0x02 uses mask 0x38 and gives
    // 0x2A.
    word = (g_shadow[reg] & ~mask) | ((offset >= 32 ? 0 : value << offset) & mask);
  } else {
    word = value & len_mask(len);
  }
  g_shadow[reg] = word;
  dalfam_lmac_set_lowermac_reg(reg, word, len);
  return 0;
}

uint32_t mac_reg_read(RfRegIndex index) {
  uint32_t reg = rf_reg_num(index), len = rf_reg_len(index);
  uint32_t width = rf_reg_width(index), offset = rf_reg_offset(index);
  if (reg >= kLmacRegCount) {
    rf_print("dalfam_mw_set_mac_reg occur error, wrong reg, %u\n", reg);
    return 0xFFFFFFFFu;
  }
  std::lock_guard lock(g_mu);
  // Refreshed under the lock, so an older chip value cannot replace a field that another thread
  // has just written.
  if (read_through(index)) g_shadow[reg] = dalfam_lmac_get_lowermac_reg(reg, len);
  if (width != 0 || offset != 0) return offset >= 32 ? 0 : (g_shadow[reg] >> offset) & width_max(width);
  if (len != 1 && len != 2 && len != 4) {
    rf_print("dalfam_mw_set_mac_reg occur error, wrong reg_access_len, %u\n", len);
    return 0xFFFFFFFFu;
  }
  return g_shadow[reg];
}

void lmac_config2_clear_bits54() {
  mac_reg_write(kIdxConfig2Bit5, 0);
  mac_reg_write(kIdxConfig2Bit4, 0);
}

void lmac_config2_set_bits54() {
  mac_reg_write(kIdxConfig2Bit5, 1);
  mac_reg_write(kIdxConfig2Bit4, 1);
}
