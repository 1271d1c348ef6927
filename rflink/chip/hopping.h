#pragma once
// Frequency hopping tables and channel maps: building the 80-entry hopping
// table of a hopping mode, writing it to and reading it from the chip's
// LMAC_FREQ_TABLE, and the channel-map writer and reader.
#include <cstdint>

#include "chip/lmac_config.h"

extern const uint8_t RF_HOP_TABLE_A[kHopTableLen];
extern const uint8_t RF_HOP_TABLE_B[kHopTableLen];
extern const uint8_t RF_HOP_TABLE_C[kHopTableLen];

// Up-and-down sequence of kHopTableLen channels from start, turning at maximum
// and at start (the turning value is repeated once).
void hopping_triangle(uint8_t out[kHopTableLen], int start, int maximum, int step);
// The table of a hopping mode (user_table for mode 7).
void build_hopping_table(uint8_t out[kHopTableLen], int mode, const uint8_t user_table[kHopTableLen]);

// Writes count entries (at most kHopTableLen) to LMAC_FREQ_TABLE, four to a
// little-endian word, and prints them. 0, or -1 for a bad count.
int write_freq_table(const uint8_t *table, int count);
// Reads length bytes (at most kHopTableLen) of the frequency table. 0 or -1.
int read_freq_table(uint8_t *buffer, int length);
// build_hopping_table of the configuration's mode, then write_freq_table.
void apply_hopping_table(const RfLmacConfig &c);

// Channel maps live in LMAC_INQR_CHMAP (3) or LMAC_CHANNEL_MAP (29) as three
// inverted masks: NOT flags 0-31, NOT flags 32-63, NOT flags 64-79 (16 bits).
// Writes the 80 flags (bit 0 of each byte); other registers do nothing.
void dalfam_lmac_set_channel_map(int reg, const uint8_t flags[kChannelMapLen]);
// Reads the map back into length flags (at most 80 are filled, the rest of
// the output is cleared).
void dalfam_lmac_get_channel_map(int reg, uint8_t *flags, int length);
