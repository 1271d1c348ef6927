#pragma once
// Reader callbacks are kept in the user records as small tokens of this
// process's table, so the records keep their 48 bytes with 64-bit pointers.
// Internal to the ring layer.
#include <cstdint>

#include "shm_stream.h"

namespace camd::ring {

// The token of cb (the same function always gets the same token); 0 for NULL;
// -1 when the table of distinct callbacks is full.
int64_t callback_token(shm_stream_info_callback cb);
// The callback of a token, or NULL.
shm_stream_info_callback callback_of(uint32_t token);

}  // namespace camd::ring
