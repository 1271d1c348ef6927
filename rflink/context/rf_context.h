#pragma once
// The library context: one per process, heap-allocated and zero-filled when
// the library is initialised, reached through one global pointer that is null
// while it is not. The lower layers (framing, channel I/O, chip set-up) read
// it through the getters below; initialisation, clean-up and the option table
// fill it.
#include <cstdint>
#include <memory>

#include "chip/lmac_config.h"

inline constexpr int kRfChanBufLen = 2048;  // one transmit and one receive buffer per data channel

struct RfLinkTaskCtx;  // the link thread's context (owned by the initialisation)

struct RfContext {
  int32_t role;               // 0 slave, 1 master
  uint32_t local_id;          // the camera's RF id
  uint32_t op_mode;           // op-mode nibble of data and management packets (set from each POLL)
  uint32_t data_phy_mode;     // 5, 9 or 10
  uint32_t data_power_level;  // 0..4
  uint32_t data_power_trim;   // 0..7
  uint32_t rx_crc_check;      // non-zero: check the CRC-16 of received data packets
  uint32_t send_timeout_ms;
  // Video, audio and short message, 2048 bytes each.
  uint8_t tx_buf[3 * kRfChanBufLen];
  uint8_t rx_buf[3 * kRfChanBufLen];
  RfLinkTaskCtx *link;
  RfLmacConfig lmac;
};

// The context this thread works on: the one its API call holds (RfContextHold
// below), else the published one, or null while the library is not
// initialised.
RfContext *rf_context();
// Publishes ctx (null: not initialised). owner, when given, owns ctx's memory:
// the publication and every hold taken while it stands share it, so the
// memory stays until the last of them ends. Without an owner the caller keeps
// ctx alive while it is published.
void rf_context_publish(RfContext *ctx, std::shared_ptr<void> owner = nullptr);

// One API call's hold on the published context. The context stays allocated
// while the hold lasts, even when the library is cleaned up meanwhile, and the
// lower layers that the call reaches on its thread work on this same context.
class RfContextHold {
 public:
  RfContextHold();
  ~RfContextHold();
  RfContextHold(const RfContextHold &) = delete;
  RfContextHold &operator=(const RfContextHold &) = delete;

  explicit operator bool() const { return ctx_ != nullptr; }
  RfContext *get() const { return ctx_; }
  RfContext *operator->() const { return ctx_; }

 private:
  RfContext *ctx_ = nullptr;
  std::shared_ptr<void> owner_;
  RfContext *outer_ = nullptr;  // this thread's context before the hold
};

// Getters for the lower layers; -1 (0xFFFFFFFF for the id) while not initialised.
uint32_t rf_get_local_id();
int rf_get_op_mode();
int rf_get_data_phy_mode();
int rf_get_data_power_level();
int rf_get_data_power_trim();
int rf_get_beacon_power_level();
int rf_get_beacon_power_trim();
// The receive-CRC option (0 while not initialised).
int rf_get_rx_crc_check();
// The op-mode nibble taken from the master's POLL.
void rf_set_op_mode(uint32_t op_mode);
// A data channel's transmit and receive buffer (header type 9, 11, 13), null
// for other header types or while not initialised.
uint8_t *rf_get_tx_buffer(int header_type);
uint8_t *rf_get_rx_buffer(int header_type);

// Station times in microseconds of the library clock; nothing happens for an
// id without a station. Stations belong to the link layer.
void rf_stat_set_last_recv(uint32_t remote_id, uint64_t us);
void rf_stat_set_last_ack_send(uint32_t remote_id, uint64_t us);
