// The button as the recorder link sees it: the 3 s hold starts pairing and
// shows the green flicker, the 10 s hold resets, forgets app.json and reboots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_cmd.h"
#include "log_capture.h"
#include "main_param.h"
#include "main_system.h"
#include "nvr_cmd.h"
#include "nvr_tx.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "temp_root.h"

namespace camd::test {
namespace {

// What the button led to, in order: "pair", "led N", "reset", "reboot", and
// "app.json gone" seen at the reboot.
std::vector<std::string> g_seen;
// What system_cmd answers to both the reset and the reboot request. It outlives a test, so a test
// that changes it puts 0 back.
int g_sdk_result = 0;
main_led_param g_led{1, LED_STATE_RED_STATIC};

// Serves both LED codes: GET hands out g_led, and any other code is taken as a set. Only a set is
// recorded, so a read of the LEDs before the change leaves no entry in g_seen.
int fake_led(int code, void *arg) {
  auto *led = static_cast<main_led_param *>(arg);
  if (code == APP_CMD_MAIN_SYSTEM_LED_GET) {
    *led = g_led;
  } else {
    g_led = *led;
    g_seen.push_back("led " + std::to_string(led->state));
  }
  return 0;
}

int fake_pair() {
  g_seen.push_back("pair");
  return 0;
}

class NvrButton : public RootTest {
 protected:
  void SetUp() override {
    g_seen.clear();
    app_cmd_register(APP_CMD_MAIN_SYSTEM_LED_GET, fake_led, 1);
    app_cmd_register(APP_CMD_MAIN_SYSTEM_LED_SET, fake_led, 1);
    sdk_cmd_register(SDK_CMD_SYSTEM_RESET, &NvrButton::system_cmd, 1);
    sdk_cmd_register(SDK_CMD_SYSTEM_REBOOT, &NvrButton::system_cmd, 1);
    // The pairing slot belongs to a table shared by the whole program, so its value is kept here
    // and put back in TearDown.
    saved_pair_ = g_NVR_tx_interface.start_pairing;
    g_NVR_tx_interface.start_pairing = fake_pair;
    root.write("/mnt/config/json/app.json", "{}");
    root.write("/mnt/config/json/app.json.bck", "{}");
    // A long hold must remove the first two files and spare this one, so all three have to exist
    // beforehand.
    root.write("/mnt/config/json/app.json.default", "{}");
  }
  void TearDown() override {
    g_NVR_tx_interface.start_pairing = saved_pair_;
    sdk_cmd_unregister(SDK_CMD_SYSTEM_RESET);
    sdk_cmd_unregister(SDK_CMD_SYSTEM_REBOOT);
  }
  // Static, because the bus takes a plain function pointer. That is why it reaches the test's root
  // through s_root instead of a member.
  static int system_cmd(int code, void *) {
    if (code == SDK_CMD_SYSTEM_RESET) {
      g_seen.push_back("reset");
    } else {
      g_seen.push_back("reboot");
      // Looked at while the reboot request is being handled: the entry appears only if both files
      // were removed before the reboot was asked for, not after it.
      if (!s_root->exists("/mnt/config/json/app.json") && !s_root->exists("/mnt/config/json/app.json.bck"))
        g_seen.push_back("app.json gone");
    }
    return g_sdk_result;
  }
  // Must be set before any event that leads to a reboot request, since system_cmd dereferences it
  // there.
  static inline const TempRoot *s_root = nullptr;
  int (*saved_pair_)() = nullptr;
};

TEST_F(NvrButton, EachEventDoesWhatItMeans) {
  s_root = &root;
  struct Case {
    int event;
    std::vector<std::string> seen;
  };
  // A hold gives "pair" before "led 3". Press, release and the unknown event 7 are logged but lead
  // to nothing.
  const Case cases[] = {
      {BTN_EVENT_PRESS, {}},
      {BTN_EVENT_RELEASE, {}},
      {BTN_EVENT_HOLD, {"pair", "led 3"}},
      {7, {}},
      {BTN_EVENT_LONG_HOLD, {"reset", "reboot", "app.json gone"}},
  };
  LogCapture log(root);
  for (const Case &c : cases) {
    g_seen.clear();
    NVR_on_btn_status(c.event, 0);
    EXPECT_EQ(g_seen, c.seen) << c.event;
    EXPECT_TRUE(log.contains("NVR_on_btn_status type: " + std::to_string(c.event))) << c.event;
  }
  EXPECT_TRUE(root.exists("/mnt/config/json/app.json.default"));
}

TEST_F(NvrButton, HoldWithoutPairingSlotLeavesTheLeds) {
  // An empty slot must be neither called nor followed by the pairing flicker. TearDown fills it
  // again.
  g_NVR_tx_interface.start_pairing = nullptr;
  NVR_on_btn_status(BTN_EVENT_HOLD, 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(NvrButton, LongHoldGoesOnWhenTheSystemRefuses) {
  s_root = &root;
  // Both requests now fail with -3. The sequence must be the same as on success, with one error
  // line for each request.
  g_sdk_result = -3;
  LogCapture log(root);
  NVR_on_btn_status(BTN_EVENT_LONG_HOLD, 0);
  g_sdk_result = 0;
  EXPECT_EQ(g_seen, (std::vector<std::string>{"reset", "reboot", "app.json gone"}));
  EXPECT_TRUE(log.contains("SDK_Cmd_Impl: SDK_CMD_SYSTEM_RESET Error, ERRCODE: -3"));
  EXPECT_TRUE(log.contains("APP_Cmd_Impl: SDK_CMD_SYSTEM_REBOOT Error, ERRCODE: -3"));
}

}  // namespace
}  // namespace camd::test
