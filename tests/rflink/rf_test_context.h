#pragma once
// A library context for tests of the lower layers: zero-filled, with the slave
// role's settings, published for the life of the object.
#include <memory>

#include "chip/lmac_config.h"
#include "context/rf_context.h"

namespace camd::rflink_test {

struct TestContext {
  explicit TestContext(uint32_t local_id) : ctx(std::make_unique<RfContext>()) {
    ctx->local_id = local_id;
    ctx->data_phy_mode = 9;
    ctx->data_power_level = 4;
    ctx->data_power_trim = 0;
    ctx->send_timeout_ms = 100;
    lmac_config_slave(ctx->lmac, local_id);
    rf_context_publish(ctx.get());
  }
  ~TestContext() { rf_context_publish(nullptr); }
  RfContext *operator->() { return ctx.get(); }

  std::unique_ptr<RfContext> ctx;
};

}  // namespace camd::rflink_test
