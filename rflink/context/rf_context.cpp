// The published context and the getters of the lower layers.
#include "context/rf_context.h"

#include <atomic>

#include "lmac/lmac_dev.h"

namespace {

std::atomic<RfContext *> g_ctx{nullptr};

int chan_index(int header_type) {
  switch (header_type) {
    case RF_HDR_VIDEO: return 0;
    case RF_HDR_AUDIO: return 1;
    case RF_HDR_SMSG: return 2;
    default: return -1;
  }
}

}  // namespace

RfContext *rf_context() { return g_ctx.load(std::memory_order_acquire); }
void rf_context_publish(RfContext *ctx) { g_ctx.store(ctx, std::memory_order_release); }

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
