/*
 * Sets up the modelled modem, with or without a LAN for its data link, and powers the LTE module
 * on and off around it. One of with_lan() and without_lan() has to run before power_up().
 */
#include "lte_modem_fixture.h"

#include "wait_until.h"

namespace camd::test {

using namespace std::chrono_literals;

bool LteModemTest::with_lan() {
  lan = std::make_unique<LanNamespace>(root);
  if (!lan->available()) return false;
  EXPECT_TRUE(lan->add_lte());
  EXPECT_TRUE(lan->enter());
  modem = std::make_unique<host::ModemModel>(root.path(),
                                             host::ModemModel::Options{-1, lan->script(), lan->id()});
  return true;
}

void LteModemTest::without_lan() { modem = std::make_unique<host::ModemModel>(root.path(), host::ModemModel::Options{}); }

void LteModemTest::power_up() {
  ASSERT_EQ(Net4GModuleUSBInit(), 0) << log.text();
  powered_ = true;
  ASSERT_TRUE(wait_until([] { return g_4g_param.select_ready == 1; }, 60s)) << log.text();
}

void LteModemTest::TearDown() {
  // The module is shut down while the modem model still exists, so the model goes last.
  if (powered_) Net4GModuleUSBUninit();
  NetworkModuleTest::TearDown();
  modem.reset();
}

}  // namespace camd::test
