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

constexpr int kErrBusy = -16;  // initialised already, with another id

// What an initialised library owns. It is published with its context, and
// every API call holds it while it runs: clean-up ends the link thread and
// lets go of it, and its memory goes with the last call that still held it.
struct Library {
  RfContext ctx{};  // zero-filled
  RfLinkTaskCtx link;
  Library() {
    rf_link_ctx_init(link);
    ctx.link = &link;
  }
  ~Library() { rf_link_ctx_close(link); }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
};

// The initialised library (null while there is none); changed under
// g_init_mu, one initialisation or clean-up at a time. Never destroyed: a
// process may end (exit on a signal, a reboot) while the link thread runs,
// and destroying its state under it would end the process in std::terminate
// instead of its own exit status.
std::shared_ptr<Library> &g_lib = *new std::shared_ptr<Library>;
std::mutex g_init_mu;

}  // namespace

RfLinkTaskCtx *rf_link_ctx() {
  RfContext *c = rf_context();
  return c != nullptr ? c->link : nullptr;
}

int rf_slave_init(uint32_t local_id) {
  std::lock_guard lock(g_init_mu);
  // Initialised already: the running link thread stays the only one. The id
  // it runs with is in the chip and in every packet; another one is refused
  // rather than reported as taken while nothing changed (clean up first).
  if (g_lib) return g_lib->ctx.local_id == local_id ? 0 : kErrBusy;
  std::srand(static_cast<unsigned>(rf_now_us()));
  auto lib = std::make_shared<Library>();
  rf_trace_reset();
  RfContext &c = lib->ctx;
  c.role = 0;
  c.local_id = local_id;
  c.data_phy_mode = 9;
  c.data_power_level = 4;
  c.data_power_trim = 0;
  c.send_timeout_ms = 100;
  rf_config_block_apply(c, lib->link.period_ms);
  lmac_config_slave(c.lmac, local_id);
  int rc = lmac_init(c.lmac);
  if (rc != 0) return rc;  // the library stays uninitialised
  // Published before the thread starts, so that the thread never sees the
  // library uninitialised.
  rf_context_publish(&c, lib);
  rf_link_start(lib->link);
  g_lib = std::move(lib);
  return 0;
}

void rf_cleanup() {
  std::lock_guard lock(g_init_mu);
  if (!g_lib) return;
  std::shared_ptr<Library> lib = std::move(g_lib);
  // The thread ends first: a request still waiting for it is then refused,
  // and its poster, which holds the library, goes on.
  rf_link_stop(lib->link);
  rf_context_publish(nullptr);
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
