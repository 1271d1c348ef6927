#pragma once
// Chunked send of the recorder link's packets over the RF link, one operation
// per kind (message, audio, video). Each cuts the packet into chunks (chunk
// head + at most RF_CHUNK_DATA_LEN bytes), sends them through the RF library
// and sends again every chunk the recorder did not acknowledge, in batches of
// at most RF_CHUNK_BATCH_MAX chunks, until all are acknowledged or the packet
// is given up (twelve failed tries in a row, or a hard failure of the audio or
// video channel). Packets of one kind never interleave; the kinds run side by
// side. The remote is g_rf_master_id.
#include <cstdint>

#include "chunk_head.h"

// Send one packet of the kind; the caller keeps it unchanged until the call
// returns. 0 always (done or given up alike).
int QorDev_RfLib_Msg_Send(const void *packet, int len);
int QorDev_RfLib_Audio_Send(const void *packet, int len);
int QorDev_RfLib_Video_Send(const void *packet, int len);
// The operation of kind RF_SEND_KIND_MSG, _AUDIO or _VIDEO; any other kind does
// nothing. 0.
int QorDev_RfLib_Send(int kind, const void *packet, int len);

// The packet-error counters of the video channel: chunks sent in video
// acknowledgement batches, and chunks of those batches not acknowledged. Only
// ever growing; read without a lock by the link supervision.
struct rf_per_counters {
  uint64_t sent;
  uint64_t not_acked;
};
rf_per_counters QorMdev_Rf_Per_Get();
// Adds one video acknowledgement batch of batch_count chunks (in send order)
// with the RF library's 64-bit acknowledgement history (bit 0 the last chunk
// sent). 0.
int QorMdev_Rf_Data_Per_Stat(int batch_count, uint64_t ack_bitmap);
