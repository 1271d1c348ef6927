// Initialisation in the slave role, clean-up and the chip restart of the link layer.
#include <cstdlib>
#include <memory>
#include <mutex>

#include "api/rf_internal.h"
#include "api/rf_trace.h"
#include "chip/lmac_init.h"
#include "context/rf_context.h"
#include "link/rf_link_ctx.h"
#include "link/rf_link_thread.h"
#include "lmac/lmac_dev.h"
#include "lmac/lmac_shadow.h"
#include "rf_log.h"

namespace {

// What an initialised library owns; rf_context() publishes it.
struct Library {
  std::unique_ptr<RfContext> ctx;
  std::unique_ptr<RfLinkTaskCtx> link;
};
// Never destroyed: a process may end (exit on a signal, a reboot) while the
// link thread runs, and destroying its state under it would end the process
// in std::terminate instead of its own exit status.
Library &g_lib = *new Library;
std::mutex g_init_mu;  // initialisation and clean-up, one at a time

void make_context() {
  std::srand(static_cast<unsigned>(rf_now_us()));
  g_lib.ctx = std::make_unique<RfContext>();  // zero-filled
  g_lib.link = std::make_unique<RfLinkTaskCtx>();
  rf_link_ctx_init(*g_lib.link);
  g_lib.ctx->link = g_lib.link.get();
  rf_trace_reset();
}

void release_context() {
  if (g_lib.link) rf_link_ctx_close(*g_lib.link);
  g_lib.link.reset();
  g_lib.ctx.reset();
}

}  // namespace

RfLinkTaskCtx *rf_link_ctx() {
  RfContext *c = rf_context();
  return c != nullptr ? c->link : nullptr;
}

int rf_slave_init(uint32_t local_id) {
  std::lock_guard lock(g_init_mu);
  // Initialised already: the running link thread stays the only one.
  if (rf_context() != nullptr) return 0;
  if (!g_lib.ctx) make_context();
  RfContext &c = *g_lib.ctx;
  c.role = 0;
  c.local_id = local_id;
  c.data_phy_mode = 9;
  c.data_power_level = 4;
  c.data_power_trim = 0;
  c.send_timeout_ms = 100;
  rf_config_block_apply(c, g_lib.link->period_ms);
  lmac_config_slave(c.lmac, local_id);
  int rc = lmac_init(c.lmac);
  if (rc != 0) {
    release_context();
    return rc;
  }
  // Published before the thread starts, so that the thread never sees the
  // library uninitialised.
  rf_context_publish(&c);
  rf_link_start(*g_lib.link);
  return 0;
}

void rf_cleanup() {
  std::lock_guard lock(g_init_mu);
  if (rf_context() == nullptr) return;
  rf_link_stop(*g_lib.link);
  rf_context_publish(nullptr);
  release_context();
  mac_reg_write(kIdxConfig3Bit0, 1);
  dalfam_lmac_reset();
  dalfam_lmac_close_spi();
}

int rf_restart_link() {
  RfContext *c = rf_context();
  if (c == nullptr) return -1;
  dalfam_lmac_reset();
  rf_sleep_ms(100);
  return lmac_init(c->lmac);
}
