// The published context and the getters of the lower layers.
#include "context/rf_context.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "lmac/lmac_dev.h"

namespace {

std::atomic<RfContext *> g_ctx{nullptr};
// The owner of the published context, and the mutex under which the pointer
// and its owner change and are taken together. Never destroyed: the link
// thread may still run while the process ends.
std::mutex g_pub_mu;
std::shared_ptr<void> &g_owner = *new std::shared_ptr<void>;
// The context of the API call this thread is in, if any.
thread_local RfContext *t_held = nullptr;

int chan_index(int header_type) {
  switch (header_type) {
    case RF_HDR_VIDEO: return 0;
    case RF_HDR_AUDIO: return 1;
    case RF_HDR_SMSG: return 2;
    default: return -1;
  }
}

}  // namespace

RfContext *rf_context() { return t_held != nullptr ? t_held : g_ctx.load(std::memory_order_acquire); }

void rf_context_publish(RfContext *ctx, std::shared_ptr<void> owner) {
  std::shared_ptr<void> previous;  // released outside the lock
  std::lock_guard lock(g_pub_mu);
  previous = std::exchange(g_owner, std::move(owner));
  g_ctx.store(ctx, std::memory_order_release);
}

RfContextHold::RfContextHold() : outer_(t_held) {
  {
    std::lock_guard lock(g_pub_mu);
    ctx_ = g_ctx.load(std::memory_order_acquire);
    owner_ = g_owner;
  }
  // A call made inside another (a pairing callback's send) stays on the
  // context of the outer one.
  if (outer_ != nullptr) ctx_ = outer_;
  t_held = ctx_;
}

RfContextHold::~RfContextHold() { t_held = outer_; }

uint32_t rf_get_local_id() {
  RfContext *c = rf_context();
  return c != nullptr ? c->local_id : 0xFFFFFFFFu;
}

#define RF_GETTER(name, expr)             \
  int name() {                            \
    RfContext *c = rf_context();          \
    return c != nullptr ? int(expr) : -1; \
  }
RF_GETTER(rf_get_op_mode, c->op_mode)
RF_GETTER(rf_get_data_phy_mode, c->data_phy_mode)
RF_GETTER(rf_get_data_power_level, c->data_power_level)
RF_GETTER(rf_get_data_power_trim, c->data_power_trim)
RF_GETTER(rf_get_beacon_power_level, c->lmac.beacon_power_level)
RF_GETTER(rf_get_beacon_power_trim, c->lmac.beacon_power_trim)
#undef RF_GETTER

int rf_get_rx_crc_check() {
  RfContext *c = rf_context();
  return c != nullptr ? int(c->rx_crc_check != 0) : 0;
}

void rf_set_op_mode(uint32_t op_mode) {
  if (RfContext *c = rf_context()) c->op_mode = op_mode;
}

uint8_t *rf_get_tx_buffer(int header_type) {
  RfContext *c = rf_context();
  int i = chan_index(header_type);
  return c != nullptr && i >= 0 ? c->tx_buf + i * kRfChanBufLen : nullptr;
}

uint8_t *rf_get_rx_buffer(int header_type) {
  RfContext *c = rf_context();
  int i = chan_index(header_type);
  return c != nullptr && i >= 0 ? c->rx_buf + i * kRfChanBufLen : nullptr;
}
