// Station times, until the link layer's station table exists: no id has a
// station yet, so there is nothing to store. The link layer replaces this file.
#include "context/rf_context.h"

void rf_stat_set_last_recv(uint32_t, uint64_t) {}
void rf_stat_set_last_ack_send(uint32_t, uint64_t) {}
