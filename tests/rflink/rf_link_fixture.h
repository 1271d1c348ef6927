#pragma once
// The whole RF link on the host: the library in the slave role over the vantrx
// driver, the chip model and its radio, and the recorder simulator's RF master
// at the far end of the simulated air. The link's periods are the product's;
// only the tests' own waits are long, for a loaded machine.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "api/rf_api.h"
#include "api/rf_internal.h"
#include "link/rf_link_ctx.h"
#include "link/rf_station.h"
#include "rf_master.h"
#include "vantrx_fixture.h"
#include "vantrx_link_fixture.h"

namespace camd::rflink_test {

using namespace std::chrono_literals;
using vantrx_test::kChipId;
inline constexpr uint32_t kMaster = 0x0B0B0003;
// Waits of the tests (not of the product): long enough for a sanitizer build
// among other tests on two loaded cores.
inline constexpr auto kLinkUpWait = std::chrono::seconds(30);

class RfLinkTest : public vantrx_test::LinkTest {
 protected:
  vantrx_test::LinkOptions options() const override { return vantrx_test::management_link_options(); }
  virtual recsim::MasterSettings master_settings() const {
    recsim::MasterSettings s;
    s.id = kMaster;
    return s;
  }

  void SetUp() override {
    LinkTest::SetUp();
    if (HasFatalFailure()) return;
    master_ = std::make_unique<recsim::RfMaster>(master_settings());
    radio_->air().set_peer(master_->port());
    master_->connect(radio_->air().port());
    master_->add_station(kChipId);
  }
  void TearDown() override {
    rf_cleanup();
    if (master_) master_->stop();
    master_.reset();
    LinkTest::TearDown();
  }

  // The library up with the master as its remote, and a send time-out that
  // covers a slot and the ACK window.
  void init() {
    ASSERT_EQ(rf_slave_init(kChipId), 0);
    set_send_timeout(3000);
    ASSERT_EQ(rf_set_remote_id(&kMaster, 1), 0);
  }
  static void set_send_timeout(uint32_t ms) { ASSERT_EQ(rf_setopt(RF_OPT_SEND_TIMEOUT, &ms, 4), 0); }
  static bool linked(std::chrono::milliseconds limit = kLinkUpWait) {
    return test::wait_for([] { return rf_get_link_status(kMaster) == 1; }, limit);
  }
  static bool unlinked(std::chrono::milliseconds limit = kLinkUpWait) {
    return test::wait_for([] { return rf_get_link_status(kMaster) == 0; }, limit);
  }
  static int state() { return rf_station_state(*rf_link_ctx(), kMaster); }
  // The master sees neither beacons nor polls nor ACKs from itself.
  void silence() {
    master_->set_beacons(false);
    master_->set_polls(false);
    master_->set_acks(false);
  }
  void resume() {
    master_->set_acks(true);
    master_->set_polls(true);
    master_->set_beacons(true);
  }

  std::unique_ptr<recsim::RfMaster> master_;
};

}  // namespace camd::rflink_test
