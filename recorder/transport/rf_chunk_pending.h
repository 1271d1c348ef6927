#pragma once
// The chunked sends and the short-message receive task that the adapter calls
// (built with the wire layer).
#include <cstdint>

int QorDev_RfLib_Send(int kind, const void *packet, int len);
void *QorMdev_Rf_Message_Recv_Task(void *arg);
// The video send's packet-error totals: chunks sent in acknowledgement
// batches and chunks of those batches not acknowledged.
void QorMdev_Rf_Per_Totals(uint64_t *sent, uint64_t *unacked);
