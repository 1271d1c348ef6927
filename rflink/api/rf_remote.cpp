// The remote ids and the link status of a remote.
#include "context/rf_context.h"
#include "link/rf_request.h"
#include "link/rf_station.h"

int rf_set_remote_id(const uint32_t *ids, int count) {
  RfContextHold c;
  if (!c) return -1;
  if (ids == nullptr || count < 0) count = 0;
  // Up to 4 non-zero ids, each with its list position as slot index; the
  // other slot indices go to the zero entries, then past the end of the list.
  uint32_t found[kRfMaxStations] = {};
  int32_t slots[kRfSlots] = {};
  int n = 0;
  for (int i = 0; i < count && n < kRfMaxStations; ++i) {
    if (ids[i] == 0) continue;
    found[n] = ids[i];
    slots[n++] = i;
  }
  int k = n;
  for (int i = 0; i < count && k < kRfSlots; ++i)
    if (ids[i] == 0) slots[k++] = i;
  for (int i = count; k < kRfSlots; ++i) slots[k++] = i;

  c->lmac.master_id = found[0];  // the slave's master
  RfLinkRequest r{};
  r.command = RF_REQ_SET_REMOTE_ID;
  r.remote.ids = found;
  r.remote.count = n;
  r.remote.slots = slots;
  return post_request(*c->link, r);
}

int rf_get_link_status(uint32_t remote_id) {
  RfContextHold c;
  if (!c) return 0;
  return rf_station_state(*c->link, remote_id) == RF_LINK_ESTABLISHED ? 1 : 0;
}
