#pragma once
// Stations and their link states: the table rebuild of request 0, state
// changes with their signal, the wait of a sender for an established link, and
// the drop of a link with the driver's transmit path drained.
#include <cstdint>

#include "link/rf_link_ctx.h"

// The station of id, or null (any thread).
RfStat *rf_find_station(const RfLinkTaskCtx &l, uint32_t id);
// Link state of id's station, or -1 when it has none.
int rf_station_state(const RfLinkTaskCtx &l, uint32_t id);

// Rebuilds the station table from the first count of ids (at most 4) and the
// 4 slot indices, and writes the first id to LMAC_MASTER_ID (link thread).
void set_remote_id(RfLinkTaskCtx &l, const uint32_t *ids, int count, const int32_t *slots);
// Stores the state and signals waiters.
void set_link_state(RfStat &st, int32_t state);
// Waits up to ms for the station to be established: 0, or -110.
int wait_link_state(RfStat &st, uint32_t ms);
// The station's link is lost: state LOST, the driver's transmit path stopped
// and drained, LMAC_CONFIG3 bit 0 set.
void wait_clear(RfStat &st);
// Every station LOST, then the transmit path drained and LMAC_CONFIG3 bit 0
// set once.
void set_all_lost_link_safely(RfLinkTaskCtx &l);
