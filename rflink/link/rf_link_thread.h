#pragma once
// The slave link thread: one select loop over the main device node, the
// request pipe and the three timers.
#include "link/rf_link_ctx.h"

// Starts the thread on l (its periods must be set).
void rf_link_start(RfLinkTaskCtx &l);
// Sets the stop flag, wakes the thread and joins it.
void rf_link_stop(RfLinkTaskCtx &l);
// The thread's body.
void maintain_link_slave(RfLinkTaskCtx &l);

// What the timers do (link thread), on their own for tests.
// Checks one station: restart when it is not established, TOUCH when it has
// had no traffic for the touch period, and a restart when the TOUCH fails.
void slave_check_link(RfLinkTaskCtx &l, uint32_t id, RfStat &st);
// Drops stations stuck on the way up (LMAC_CONFIG3 bit 0 and the last beacon).
void recover_stations(RfLinkTaskCtx &l);
// Restarts the chip when no station is established.
void periodic_reinit(RfLinkTaskCtx &l);

// Timer switches of the link states (link thread).
// A station became established: check-link on, recover and re-init off.
void rf_timers_established(RfLinkTaskCtx &l);
// An established link ended: check-link off, recover and re-init on.
void rf_timers_link_ended(RfLinkTaskCtx &l);
