// Hopping tables and channel maps.
#include "chip/hopping.h"

#include <cstring>

#include "lmac/lmac_regs.h"
#include "rf_log.h"

// Turns a hopping mode into 80 channel numbers and moves hopping tables and channel maps to and
// from the chip. apply_hopping_table joins the building and writing halves for the chip start. A
// table or map passes through one register word after word, so the words must go in order and each
// transfer sits between two op_mode_sync calls. Maps are inverted on the chip, and the writer and
// reader both apply that inversion, so callers see plain flags.
const uint8_t RF_HOP_TABLE_A[kHopTableLen] = {
    33, 36, 39, 45, 48, 51, 54, 57, 72, 75, 78, 81, 84, 87, 96, 99,  102, 105, 108, 105,
    102, 99, 96, 87, 84, 81, 78, 75, 72, 57, 54, 51, 48, 45, 39, 36, 33, 36, 39, 45,
    48, 51, 54, 57, 72, 75, 78, 81, 84, 87, 96, 99, 102, 105, 108, 105, 102, 99, 96, 87,
    84, 81, 78, 75, 72, 57, 54, 51, 48, 45, 39, 36, 33, 36, 39, 45, 48, 51, 54, 57};

const uint8_t RF_HOP_TABLE_B[kHopTableLen] = {
    33, 34, 35, 36, 37, 38, 39, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57,
    58, 59, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87,
    88, 89, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 107, 106, 105, 104,
    103, 102, 101, 100, 99, 98, 97, 96, 95, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80, 79};

const uint8_t RF_HOP_TABLE_C[kHopTableLen] = {
    36, 39, 45, 48, 52, 55, 58, 62, 72, 75, 78, 82, 85, 88, 95, 98, 102, 105, 108, 105,
    102, 98, 95, 88, 85, 82, 78, 75, 72, 62, 58, 55, 52, 48, 45, 39, 36, 39, 45, 48,
    52, 55, 58, 62, 72, 75, 78, 82, 85, 88, 95, 98, 102, 105, 108, 105, 102, 98, 95, 88,
    85, 82, 78, 75, 72, 62, 58, 55, 52, 48, 45, 39, 36, 39, 45, 48, 52, 55, 58, 62};

// A turn uses up one entry without moving. With start 33, maximum 108 and step 3, entries 25 and
// 26 are both 108 and entry 27 is 105. If the step does not land on maximum, the turn is at the
// last value below it.
void hopping_triangle(uint8_t out[kHopTableLen], int start, int maximum, int step) {
  int v = start;
  bool up = true;
  out[0] = static_cast<uint8_t>(v);
  for (int i = 1; i < kHopTableLen; ++i) {
    if (up) {
      if (v + step > maximum) up = false;  // repeat the top once, then go down
      else v += step;
    } else {
      if (v - step < start) up = true;  // repeat the bottom once, then go up
      else v -= step;
    }
    out[i] = static_cast<uint8_t>(v);
  }
}

void build_hopping_table(uint8_t out[kHopTableLen], int mode, const uint8_t user_table[kHopTableLen]) {
  switch (mode) {
    case 1: hopping_triangle(out, 33, 105, 2); break;
    case 3: std::memcpy(out, RF_HOP_TABLE_B, kHopTableLen); break;
    case 4: hopping_triangle(out, 33, 108, 3); break;
    case 6: std::memcpy(out, RF_HOP_TABLE_A, kHopTableLen); break;
    case 7: std::memcpy(out, user_table, kHopTableLen); break;
    case 8: std::memcpy(out, RF_HOP_TABLE_C, kHopTableLen); break;
    case 9: hopping_triangle(out, 33, 108, 1); break;
    default:
      // Modes without a case get the consecutive channels 30 to 109.
      for (int i = 0; i < kHopTableLen; ++i) out[i] = static_cast<uint8_t>(30 + i);
      break;
  }
}

// Every table and map access is framed by a read of LMAC_OP_MODE, which
// brings the chip's table pointers back to their first entry.
static void op_mode_sync() { dalfam_lmac_get_lowermac_reg(LMAC_OP_MODE, 1); }

int write_freq_table(const uint8_t *table, int count) {
  // Bad arguments are refused before the first register access, so -1 means the chip was not
  // touched.
  if (table == nullptr || count < 0 || count > kHopTableLen) return -1;
  op_mode_sync();
  rf_print("frequency table: \n");
  for (int i = 0; i < count; ++i) rf_print("%4d,%s", table[i], i % 8 == 7 ? "\n" : "");
  if (count % 8 != 0) rf_print("\n");
  for (int i = 0; i < count; i += 4) {
    uint32_t word = 0;
    // The earliest entry takes the lowest byte: 33, 36, 39, 45 become 0x2D272421. If count is not
    // a multiple of 4, the unused high bytes of the last word are 0.
    for (int k = 0; k < 4 && i + k < count; ++k) word |= static_cast<uint32_t>(table[i + k]) << (8 * k);
    dalfam_lmac_set_lowermac_reg(LMAC_FREQ_TABLE, word, 4);
  }
  op_mode_sync();
  return 0;
}

int read_freq_table(uint8_t *buffer, int length) {
  if (buffer == nullptr || length < 0 || length > kHopTableLen) return -1;
  op_mode_sync();
  for (int i = 0; i < length; i += 4) {
    // A full word is read even when fewer than 4 bytes are still wanted; the surplus is dropped.
    uint32_t word = dalfam_lmac_get_lowermac_reg(LMAC_FREQ_TABLE, 4);
    for (int k = 0; k < 4 && i + k < length; ++k) buffer[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  op_mode_sync();
  return 0;
}

void apply_hopping_table(const RfLmacConfig &c) {
  uint8_t table[kHopTableLen];
  build_hopping_table(table, c.hopping_mode, c.user_hop_table);
  // The result can be ignored, since a local table of exactly kHopTableLen entries passes the
  // argument check.
  write_freq_table(table, kHopTableLen);
}

static bool is_map_reg(int reg) { return reg == LMAC_INQR_CHMAP || reg == LMAC_CHANNEL_MAP; }

void dalfam_lmac_set_channel_map(int reg, const uint8_t flags[kChannelMapLen]) {
  if (!is_map_reg(reg) || flags == nullptr) return;
  uint32_t w[3] = {0, 0, 0};
  for (int i = 0; i < kChannelMapLen; ++i)
    if ((flags[i] & 1) != 0) w[i / 32] |= 1u << (i % 32);
  // With only flags 0 and 33 set, the masks 1, 2, 0 go out as FFFFFFFE, FFFFFFFD, FFFF.
  w[0] = ~w[0];
  w[1] = ~w[1];
  // Only flags 64 to 79 remain for the third word, which is written as 2 bytes; the mask drops the
  // ones that the inversion puts above them.
  w[2] = ~w[2] & 0xFFFFu;
  op_mode_sync();
  rf_log(__func__, "%d, %08x %08x %04hx\n", reg, w[0], w[1], static_cast<unsigned short>(w[2]));
  dalfam_lmac_set_lowermac_reg(static_cast<uint32_t>(reg), w[0], 4);
  dalfam_lmac_set_lowermac_reg(static_cast<uint32_t>(reg), w[1], 4);
  dalfam_lmac_set_lowermac_reg(static_cast<uint32_t>(reg), w[2], 2);
  op_mode_sync();
}

void dalfam_lmac_get_channel_map(int reg, uint8_t *flags, int length) {
  if (!is_map_reg(reg) || flags == nullptr || length < 0) return;
  op_mode_sync();
  uint32_t w[3];
  // All three words are read whatever the length, in the same 4, 4, 2 byte steps as the writer.
  w[0] = dalfam_lmac_get_lowermac_reg(static_cast<uint32_t>(reg), 4);
  w[1] = dalfam_lmac_get_lowermac_reg(static_cast<uint32_t>(reg), 4);
  w[2] = dalfam_lmac_get_lowermac_reg(static_cast<uint32_t>(reg), 2);
  std::memset(flags, 0, static_cast<size_t>(length));
  // A clear bit means a set flag. The output is exactly 0 or 1, whatever the upper bits of the
  // bytes once written were.
  for (int i = 0; i < length && i < kChannelMapLen; ++i) flags[i] = ((w[i / 32] >> (i % 32)) & 1) == 0 ? 1 : 0;
  rf_log(__func__, "%d, %08x %08x %04hx\n", reg, w[0], w[1], static_cast<unsigned short>(w[2]));
  op_mode_sync();
}
