// The transport table and the RF adapter's small slots: callbacks, status and
// LEDs, the per-packet heartbeat check, deleting the pairing.
#include <cstdio>
#include <cstring>

#include "app_cmd.h"
#include "main_param.h"
#include "main_system.h"
#include "nvr_upgrade.h"
#include "chunk_send.h"
#include "msg_recv.h"
#include "rf_rules.h"
#include "rf_state.h"

// The initialisers are positional, so their order must follow NVR_tx_interface_t; the nullptr
// fills its reserved slot.
NVR_tx_interface_t g_NVR_tx_interface = {
    NVR_Rf_TX_init,           NVR_Rf_TX_uninit,  QorDev_RfLib_Send_Checked, NVR_Rf_Register_Cb,
    NVR_Rf_Set_Status,        NVR_Rf_Get_Status, NVR_Rf_Heartbeat,          NVR_Rf_PairStart,
    nullptr,                  NVR_Rf_Delete_Pairing,
};

QorDevRfState &s_qordev_rf() {
  // Never destroyed: the process may end on any of the adapter's threads (a
  // failed login, the SIGINT handler), and its threads must not be joined then.
  static auto *state = new QorDevRfState;
  return *state;
}

void rf_save_params() { main_handle_param_save(); }

int QorDev_RfLib_Send_Checked(int kind, const void *packet, int len) {
  // The link flag comes from the latest supervision pass, so it can lag the real link by about one
  // period. A result of 0 means the packet was handed over, not that it arrived.
  if (s_qordev_rf().link.load() == 0) return -1;
  QorDev_RfLib_Send(kind, packet, len);
  return 0;
}

int NVR_Rf_Register_Cb(const NVR_tx_callbacks_t *callbacks) {
  if (callbacks == nullptr) return -1;
  QorDevRfState &s = s_qordev_rf();
  s.recv_cb = callbacks->recv_cb;
  // The receive path keeps its own copy of this pointer and calls that one, not the recv_cb in the
  // state.
  QorMdev_Rf_Set_Recv_Cb(callbacks->recv_cb);
  s.login_cb = callbacks->login_cb;
  s.heartbeat_cb = callbacks->heartbeat_cb;
  return 0;
}

int NVR_Rf_Set_Status(int status, const void *) {
  QorDevRfState &s = s_qordev_rf();
  // Stored before the LED decision, because the login thread and the supervision read it even when
  // the LED is left alone.
  s.connect_status = status;
  std::printf("NVR_Rf_Set_Status: status %d, pairing state %d\n", status, s.pairing_state.load());
  // During an upgrade or pairing the LED shows that instead, so a status change must not overwrite
  // it.
  if (NVR_Upgrade_Status_Get() != 0 || s.pairing_state.load() != PAIRING_STATE_IDLE) return 0;
  main_led_param led{};
  app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_GET, &led);
  led.state = rf_led_state_for_status(status);
  app_cmd_impl(APP_CMD_MAIN_SYSTEM_LED_SET, &led);
  return 0;
}

int NVR_Rf_Get_Status() { return s_qordev_rf().connect_status.load(); }

int NVR_Rf_Heartbeat(uint8_t type, const void *payload, int size) {
  static constexpr uint8_t kHeartbeat = 4;
  std::printf("NVR_Rf_Heartbeat\n");
  if (type == kHeartbeat && payload != nullptr && size > 8) {
    // The precision bounds the print to size bytes, since the payload need not be terminated.
    std::printf("Heartbeat:%d:%.*s\n", size, size, static_cast<const char *>(payload));
    if (rf_heartbeat_orders_reset(type, payload, size)) {
      std::printf("\n++++++++++++++NVR_Rf_Heartbeat Reset!\n");
      app_system_reboot();
    }
  }
  // Any packet type proves the recorder alive, so the count is cleared outside the type check.
  s_qordev_rf().heartbeat_count = 0;
  return 0;
}

int NVR_Rf_Delete_Pairing() {
  QorDevRfState &s = s_qordev_rf();
  if (s.params == nullptr) return 0;
  // An emptied id text makes the next NVR_Rf_TX_init leave paired at 0.
  std::memset(s.params->masterId, 0, sizeof(s.params->masterId));
  rf_save_params();
  return 0;
}
