#pragma once
// The link thread's context: stations and their link states, the request
// pipe through which API calls reach the thread, its timers and periods, and
// the pairing state. One per library context.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "api/rf_api.h"
#include "link/rf_station_table.h"
#include "pairing/rf_pairing.h"

// Link states of a station.
enum RfLinkState : int32_t {
  RF_LINK_LOST = 0,         // no link
  RF_LINK_BEACON = 1,       // a beacon of the master was seen; waiting for a POLL
  RF_LINK_ESTABLISHED = 3,  // POLL received after a beacon; data may flow
};

inline constexpr int kRfMaxStations = 4;
inline constexpr int kRfSlots = 4;  // slot indices of the slot map

// One remote station. The record lives as long as the context; a rebuild of
// the station table resets it in place, so a sender waiting on it is never
// left with a destroyed mutex or condition.
struct RfStat {
  std::atomic<int32_t> slot_index{0};  // position in the remote id list, then the last POLL's slot
  std::mutex mu;                       // with cv: waits for the link state
  std::condition_variable cv;          // signalled on every state change
  std::atomic<int32_t> state{RF_LINK_LOST};
  // Microseconds of the library clock; also written by the send and receive cores.
  std::atomic<uint64_t> last_recv_us{0};
  std::atomic<uint64_t> last_ack_send_us{0};
  std::atomic<uint64_t> last_beacon_us{0};
  uint16_t seqn = 0;  // of management packets to the station (link thread only)
};

// Link periods in ms (words 0-4 of the configuration block; 0 = default).
enum RfLinkPeriod : int {
  RF_PERIOD_BROADCAST = 0,     // master role
  RF_PERIOD_CHECK_LINK = 1,    // check-link timer
  RF_PERIOD_LINK_TIMEOUT = 2,  // master role
  RF_PERIOD_TOUCH = 3,         // traffic older than this is checked with TOUCH
  RF_PERIOD_INQUIRY = 4,       // master role
  RF_PERIOD_COUNT = 5,
};
inline constexpr uint32_t kRfDefaultPeriodMs[RF_PERIOD_COUNT] = {1000, 600, 1000, 400, 67};

// Request commands of the pipe.
enum RfRequestCommand : int32_t {
  RF_REQ_SET_REMOTE_ID = 0,
  RF_REQ_START_PAIRING = 1,
  RF_REQ_STOP_PAIRING = 2,
  RF_REQ_REINIT = 4,
};

// The poster's side of a request: released once the link thread handled it.
struct RfRequestDone;

// One request as it travels through the pipe (written and read whole). The
// arrays it points at live on the poster's stack: the poster waits.
struct RfLinkRequestBody {
  int32_t command;
  RfRequestDone *done;
  struct {
    const uint32_t *ids;
    int32_t count;
    const int32_t *slots;  // 4 slot indices
  } remote;
  struct {
    RfPairingReadCb read_cb;
    RfPairingEventCb event_cb;
    void *user_data;
    uint8_t id_group;
  } pairing;
};
inline constexpr size_t kRfRequestLen = 72;
struct RfLinkRequest : RfLinkRequestBody {
  uint8_t reserved[kRfRequestLen - sizeof(RfLinkRequestBody)];
};
static_assert(sizeof(RfLinkRequest) == kRfRequestLen);

struct RfLinkTimers {
  int check_link = -1;  // while a station is established
  int recover = -1;     // recovers stations stuck on the way up
  int reinit = -1;      // periodic re-initialisation
};

struct RfLinkTaskCtx {
  std::thread thread;
  std::mutex pipe_mu;  // serialises writers of the pipe and the end of the thread
  int pipe_rd = -1;
  int pipe_wr = -1;
  RfLinkTimers timers;
  uint32_t period_ms[RF_PERIOD_COUNT] = {};

  // The table is changed by the link thread only, under table_mu; other
  // threads look stations up under it.
  mutable std::mutex table_mu;
  RfStationTable table;
  RfStat stats[kRfMaxStations];
  uint32_t remote_ids[kRfMaxStations] = {};
  int32_t slot_pos[kRfSlots] = {};  // slot index -> list position
  int32_t pos_slot[kRfSlots] = {};  // list position -> slot index

  RfPairing pairing;

  std::atomic<bool> stop{false};   // set by clean-up
  std::atomic<bool> ended{false};  // the thread has left its loop
};

// Makes the request pipe (a failure is reported and the context still made).
void rf_link_ctx_init(RfLinkTaskCtx &l);
// Closes what the context still holds (after the thread has ended).
void rf_link_ctx_close(RfLinkTaskCtx &l);
