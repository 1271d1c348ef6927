#pragma once
// Library-internal entry points of the API layer, used by the link layer and
// by tests; the recorder link sees only rf_api.h.
#include <cstdint>

#include "api/rf_api.h"

struct RfLinkTaskCtx;

// The link-task context of the initialised library, or null.
RfLinkTaskCtx *rf_link_ctx();

// Resets the chip, waits 100 ms and initialises it again: the
// initialisation's result, or -1 when the library is not initialised.
int rf_restart_link();

// Reads an option into value (length in: the room, out: the bytes written for
// the options that say so). 0 or negative.
int rf_getopt(int code, uint32_t *value, uint32_t *length);

// Receive wrappers of the video and audio channels, of the same form as
// rf_recv_smsg_packet.
int rf_recv_video_packet(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id);
int rf_recv_audio_packet(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id);

// The configuration block: 20 words, made by the first option that needs it
// and kept for the life of the process.
inline constexpr int kRfConfigWords = 20;
// Null while no block option has been set.
const uint32_t *rf_config_block();
// Forgets the block, as a process starts without one (tests that each need
// that start).
void rf_config_block_forget();

struct RfContext;
// Copies the block, when there is one, into the context: the link periods
// into period_ms, the other words into the lower-MAC configuration.
void rf_config_block_apply(RfContext &c, uint32_t period_ms[5]);
