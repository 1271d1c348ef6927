// The Wi-Fi layer without a network: start-up in mode 0 touches nothing, and
// the smartlink slots' rules.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "log_capture.h"
#include "temp_root.h"
#include "wifi_handle.h"

namespace {

using camd::test::LogCapture;
using camd::test::RootTest;
using namespace std::chrono_literals;

// Calls the Wi-Fi layer directly, without the bus or the modelled air. Each test initialises the
// layer itself, then checks either that its running threads leave the system alone in mode 0 or
// how callbacks take and free their slots. TearDown stops the layer after every test, so the stop
// also has to work on a layer that was never started or is stopped already.
class WifiLayerTest : public RootTest {
 protected:
  void TearDown() override { wifi_handle_stop(); }
  LogCapture log{root};
};

TEST_F(WifiLayerTest, StartUpInModeZeroStartsAndEndsNothing) {
  ASSERT_EQ(wifi_handle_init(), 0);
  // The layer is enabled, so the idleness checked below comes from the mode and not from a
  // disabled layer.
  ASSERT_EQ(wifi_param_set_enable(1), 0);
  ASSERT_EQ(wifi_handle_start(), 0);
  // Many half-second rounds of both threads.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(root.read("/var/log/standins.log"), "") << "no program was run";
  EXPECT_EQ(wifi_param_get_state(), E_NETWORK_STATE_DISCONNECTED);
  EXPECT_TRUE(log.contains("wifi_handle_start"));
  EXPECT_EQ(wifi_handle_stop(), 0);
}

void cb_a(const char *, const char *, int) {}
void cb_b(const char *, const char *, int) {}
void cb_c(const char *, const char *, int) {}
void cb_d(const char *, const char *, int) {}
void cb_e(const char *, const char *, int) {}
void cb_f(const char *, const char *, int) {}

TEST_F(WifiLayerTest, SmartlinkSlots) {
  ASSERT_EQ(wifi_handle_init(), 0);
  EXPECT_EQ(wifi_param_smartlink_callback_reg(nullptr), -1);
  for (network_smartlink_cb cb : {cb_a, cb_b, cb_c, cb_d, cb_e}) EXPECT_EQ(wifi_param_smartlink_callback_reg(cb), 0);
  EXPECT_EQ(wifi_param_smartlink_callback_reg(cb_f), -1) << "five slots";
  EXPECT_EQ(wifi_param_smartlink_callback_unreg(cb_c), 0);
  // A slot is free at this point, so only the duplicate can be the reason for the refusal.
  EXPECT_EQ(wifi_param_smartlink_callback_reg(cb_a), -1) << "already there";
  EXPECT_EQ(wifi_param_smartlink_callback_reg(cb_f), 0);
  wifi_all_param p{};
  ASSERT_EQ(wifi_param_all_get(&p), 0);
  EXPECT_EQ(p.smartlink[2], &cb_f) << "the freed slot";
  EXPECT_EQ(p.state, E_NETWORK_STATE_DISCONNECTED);
  EXPECT_STREQ(p.name, "wlan0");
}

}  // namespace
