// The RF adapter's slots: status and LEDs, the per-packet heartbeat check,
// sending without link, deleting the pairing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_cmd.h"
#include "main_param.h"
#include "main_system.h"
#include "nvr_tx.h"
#include "rf_state.h"
#include "temp_root.h"

namespace {

// The state starts at -1, which none of the expected LED states in this test equals by accident,
// so the first status has to write it.
main_led_param g_led{1, -1};
int g_led_sets = 0;

// One handler serves both codes and the code gives the direction: GET copies the stored LED out,
// anything else stores the caller's and counts it. The count shows whether a set took place even
// when the state would look the same.
int fake_led(int code, void *arg) {
  auto *led = static_cast<main_led_param *>(arg);
  if (code == APP_CMD_MAIN_SYSTEM_LED_GET) {
    *led = g_led;
  } else {
    g_led = *led;
    g_led_sets++;
  }
  return 0;
}

class RfSlots : public camd::test::RootTest {
 protected:
  void SetUp() override {
    app_cmd_register(APP_CMD_MAIN_SYSTEM_LED_GET, fake_led, 1);
    app_cmd_register(APP_CMD_MAIN_SYSTEM_LED_SET, fake_led, 1);
  }
};

TEST_F(RfSlots, StatusShowsOnTheLedsUnlessPairingRuns) {
  struct Case {
    int status;
    int led;
  };
  // The last row leaves the LED green, so the step with pairing running can tell an untouched LED
  // from one turned red.
  const Case cases[] = {{3, LED_STATE_GREEN_STATIC}, {0, LED_STATE_RED_STATIC}, {1, LED_STATE_RED_STATIC},
                        {2, LED_STATE_RED_STATIC}, {3, LED_STATE_GREEN_STATIC}};
  for (const Case &c : cases) {
    EXPECT_EQ(g_NVR_tx_interface.set_status(c.status, nullptr), 0);
    EXPECT_EQ(g_NVR_tx_interface.get_status(), c.status);
    EXPECT_EQ(g_led.state, c.led) << c.status;
    EXPECT_EQ(g_led.enable, 1);  // the enable flag is read back, not changed
  }
  // With the pairing state at READY the new status is still stored, but no LED set may follow: the
  // count stays and the green of the last row remains.
  int sets = g_led_sets;
  s_qordev_rf().pairing_state = PAIRING_STATE_READY;
  g_NVR_tx_interface.set_status(CONNECT_STATUS_LOST, nullptr);
  EXPECT_EQ(g_NVR_tx_interface.get_status(), CONNECT_STATUS_LOST);
  EXPECT_EQ(g_led_sets, sets);
  EXPECT_EQ(g_led.state, LED_STATE_GREEN_STATIC);
}

TEST_F(RfSlots, EveryPacketClearsTheHeartbeatCount) {
  const char media[] = "RESET, but a media frame";
  for (uint8_t type : {1, 2, 4, 5, 9}) {
    s_qordev_rf().heartbeat_count = 50;
    // Type 4 gets only the five bytes of RESET, too short for a reset order; the whole text would
    // order a reboot in the middle of the loop.
    EXPECT_EQ(g_NVR_tx_interface.on_packet(type, media, type == 4 ? 5 : sizeof(media)), 0);
    EXPECT_EQ(s_qordev_rf().heartbeat_count.load(), 0) << int(type);
  }
  s_qordev_rf().heartbeat_count = 50;
  // A heartbeat without data still counts as a sign of life and must not be read as a reset order.
  g_NVR_tx_interface.on_packet(4, nullptr, 40);
  EXPECT_EQ(s_qordev_rf().heartbeat_count.load(), 0);
}

TEST_F(RfSlots, ResetHeartbeatReboots) {
  // The reboot ends the process, so the death test runs the call in a child process and checks
  // that it exits with code 0.
  EXPECT_EXIT(g_NVR_tx_interface.on_packet(4, "RESET-device", 12), ::testing::ExitedWithCode(0), "");
}

TEST_F(RfSlots, NothingIsSentWithoutLink) {
  s_qordev_rf().link = 0;
  const uint8_t packet[14] = {'Q', 'O', 'R', 'C'};
  EXPECT_EQ(g_NVR_tx_interface.send(0, packet, sizeof(packet)), -1);
}

TEST_F(RfSlots, DeletingThePairingClearsMasterIdInAppJson) {
  main_param *mp = main_param_instance();
  main_param_init(mp);
  std::strcpy(mp->app_param.masterId, "0xb0b0001");
  std::strcpy(mp->app_param.slaveId, "0x5a");
  // The adapter reaches the parameters through this pointer, so deleting the pairing must change
  // both this structure and the saved file. The slave id has to survive in the file.
  s_qordev_rf().params = &mp->app_param;
  EXPECT_EQ(g_NVR_tx_interface.delete_pairing(), 0);
  std::string saved = root.read("/mnt/config/json/app.json");
  EXPECT_EQ(saved.find("0xb0b0001"), std::string::npos) << saved;
  EXPECT_NE(saved.find("0x5a"), std::string::npos) << saved;
  EXPECT_EQ(mp->app_param.masterId[0], '\0');
  EXPECT_EQ(g_NVR_tx_interface.reserved, nullptr);
}

}  // namespace
