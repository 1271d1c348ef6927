/*
 * Placeholder bodies: a send drops its packet yet returns 0; totals stay zero.
 */
#include "rf_chunk_pending.h"

int QorDev_RfLib_Send(int, const void *, int) { return 0; }
void *QorMdev_Rf_Message_Recv_Task(void *) { return nullptr; }
void QorMdev_Rf_Per_Totals(uint64_t *sent, uint64_t *unacked) { *sent = *unacked = 0; }
