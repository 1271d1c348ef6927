#pragma once
// The RF library calls that the chunked send and the short-message receive
// make, gathered in one table. It holds the library's own functions; a test
// puts a scripted far end in its place.
#include <cstdint>

using rf_chunk_send_fn = int (*)(const void *data, int length, int need_ack, uint32_t remote_id,
                                 uint32_t ack_bitmap[2]);
using rf_smsg_recv_fn = int (*)(void *buffer, int buffer_len, uint32_t flags, uint32_t *src_id);

struct rf_chunk_io {
  rf_chunk_send_fn send[3];  // by kind: message, audio, video
  rf_smsg_recv_fn recv_smsg;
};

// The table in use (the RF library's by default).
const rf_chunk_io &rf_chunk_io_get();
// Replaces the table; nullptr puts the RF library's back. Not for use while
// packets are being sent or received.
void rf_chunk_io_set(const rf_chunk_io *io);
