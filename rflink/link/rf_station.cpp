// Station table, link states and the station times of the send and receive cores.
#include "link/rf_station.h"

#include <chrono>
#include <cstdlib>

#include "api/rf_trace.h"
#include "context/rf_context.h"
#include "lmac/lmac_dev.h"
#include "lmac/lmac_shadow.h"
#include "rf_log.h"

namespace {

// A record back to its state at creation; waiters see the state change.
void reset_station(RfStat &st) {
  // set_remote_id calls this with table_mu held, so the lock order is table_mu, then st.mu; do not
  // take table_mu while holding a station's mutex.
  std::lock_guard lock(st.mu);
  st.state = RF_LINK_LOST;
  st.slot_index = 0;
  st.last_recv_us = 0;
  st.last_ack_send_us = 0;
  st.last_beacon_us = 0;
  st.seqn = 0;
  st.cv.notify_all();
}

void drop_transmit_path() {
  dalfam_lmac_stop_transmit_and_wait_clear();
  mac_reg_write(kIdxConfig3Bit0, 1);
}

RfStat *station_of(uint32_t id) {
  RfContext *c = rf_context();
  return c != nullptr && c->link != nullptr ? rf_find_station(*c->link, id) : nullptr;
}

}  // namespace

RfStat *rf_find_station(const RfLinkTaskCtx &l, uint32_t id) {
  // The lock covers the lookup only. The record itself lives in l.stats, so the pointer stays
  // usable after the entry is erased.
  std::lock_guard lock(l.table_mu);
  return l.table.find(id);
}

int rf_station_state(const RfLinkTaskCtx &l, uint32_t id) {
  RfStat *st = rf_find_station(l, id);
  return st != nullptr ? st->state.load() : -1;
}

void set_remote_id(RfLinkTaskCtx &l, const uint32_t *ids, int count, const int32_t *slots) {
  if (ids == nullptr || count < 0) count = 0;
  if (count > kRfMaxStations) count = kRfMaxStations;
  {
    std::lock_guard lock(l.table_mu);
    // Old stations are reset and removed first, and unused positions stay 0. With a count of 0 the
    // table ends up empty and 0 is written as the master id.
    for (uint32_t &id : l.remote_ids) {
      if (RfStat *st = l.table.find(id)) {
        reset_station(*st);
        l.table.erase(id);
      }
      id = 0;
    }
    // Slot indices beyond the map are kept out of it.
    for (int k = 0; k < kRfSlots; ++k) l.slot_pos[k] = l.pos_slot[k] = -1;
    // The two maps are inverses: slots {2, 0, -1, 7} give pos_slot the same values, slot_pos[2] =
    // 0 and slot_pos[0] = 1, with the rest of slot_pos at -1.
    for (int k = 0; k < kRfSlots && slots != nullptr; ++k) {
      l.pos_slot[k] = slots[k];
      if (slots[k] >= 0 && slots[k] < kRfSlots) l.slot_pos[slots[k]] = k;
    }
    for (int i = 0; i < count; ++i) {
      uint32_t id = ids[i];
      l.remote_ids[i] = id;
      if (RfStat *st = l.table.find(id)) {
        st->slot_index = i;  // the same id again: the later position
      } else if (id != 0) {
        rf_log(__func__, "Add id %x\n", id);
        RfStat &st = l.stats[i];
        reset_station(st);
        st.slot_index = i;
        // Replaces the 0 from reset_station, so the counter starts at an arbitrary 16-bit value.
        st.seqn = static_cast<uint16_t>(std::rand());
        l.table.insert(id, &st);
      }
    }
  }
  mac_reg_write(kIdxMasterId, l.remote_ids[0]);
}

void set_link_state(RfStat &st, int32_t state) {
  RF_TRACE("set_link_state");
  std::lock_guard lock(st.mu);
  st.state = state;
  st.cv.notify_all();
}

int wait_link_state(RfStat &st, uint32_t ms) {
  RF_TRACE("wait_link_state");
  // On the monotonic clock: a step of the wall clock neither cuts nor
  // stretches the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool established;
  {
    // The state is tested under st.mu, which set_link_state also holds, so a change cannot slip in
    // between the test and the sleep. An already established station returns 0 at once.
    std::unique_lock lock(st.mu);
    established = st.cv.wait_until(lock, deadline, [&] { return st.state == RF_LINK_ESTABLISHED; });
  }
  RF_TRACE("wait_link_state");
  return established ? 0 : -110;
}

void wait_clear(RfStat &st) {
  // Held through the drain, so waiters wake only once the transmit path is stopped, while
  // lock-free readers of state see LOST before it starts.
  std::lock_guard lock(st.mu);
  st.state = RF_LINK_LOST;
  drop_transmit_path();
  st.cv.notify_all();
}

void set_all_lost_link_safely(RfLinkTaskCtx &l) {
  // All states change before the single drain, which serves every station.
  l.table.for_each([](uint32_t, RfStat *st) { set_link_state(*st, RF_LINK_LOST); });
  drop_transmit_path();
}

// An unknown id, or a missing context or link, drops the time silently.
void rf_stat_set_last_recv(uint32_t remote_id, uint64_t us) {
  if (RfStat *st = station_of(remote_id)) st->last_recv_us = us;
}

void rf_stat_set_last_ack_send(uint32_t remote_id, uint64_t us) {
  if (RfStat *st = station_of(remote_id)) st->last_ack_send_us = us;
}
