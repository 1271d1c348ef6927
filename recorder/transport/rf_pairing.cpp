// Pairing with the recorder through the RF library's pairing service: the
// recorder's pairing message carries its id (the master id), the camera
// answers with that id and its own (the slave id), stores both in app.json
// and, once the exchange is done, leaves pairing mode with the recorder as
// its remote. The login thread then logs in to it. Pairing ends by itself
// after about 30 s without an exchange; an earlier pairing then stays.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "api/rf_api.h"
#include "le_bytes.h"
#include "link_ids.h"
#include "main_system.h"
#include "rf_led.h"
#include "rf_pairing.h"
#include "rf_rules.h"
#include "rf_state.h"
#include "utils_log.h"

namespace {

// The user data of one pairing message in each direction: {master id, slave
// id}, both little-endian.
constexpr size_t kPairingDataLen = 8;
constexpr int kEndChecks = 300;
constexpr int kEndCheckMs = 100;

}  // namespace

void NVR_Rf_Pair_event_cb(int event, void *) {
  if (event != RF_PAIRING_EVENT_READY) return;
  s_qordev_rf().pairing_state = PAIRING_STATE_READY;
  LOG_W("Pairing state is ready");
}

void NVR_Rf_Pair_read_cb(void *) {
  QorDevRfState &s = s_qordev_rf();
  for (;;) {
    uint8_t data[kPairingDataLen] = {};
    if (rf_recv_pairing_data(data, sizeof(data)) < 0) return;
    uint32_t master = get_le32(data);
    uint32_t slave = g_rf_slave_id.load();
    LOG_I("Received pairing data: Master ID: %#x", master);
    uint8_t answer[kPairingDataLen];
    put_le32(answer, master);
    put_le32(answer + 4, slave);
    std::printf("Sending response: Master ID: %#x, Slave ID: %#x\n", master, slave);
    if (rf_send_pairing_data(answer, sizeof(answer)) < 0) {
      LOG_E("rf_send_pairing_data failed");
      continue;
    }
    if (s.params != nullptr) {
      rf_id_to_text(master, s.params->masterId, sizeof(s.params->masterId));
      rf_id_to_text(slave, s.params->slaveId, sizeof(s.params->slaveId));
      rf_save_params();
    }
    g_rf_master_id = master;
    s.paired = 1;
    s.pairing_state = PAIRING_STATE_DONE;
    LOG_W("Pairing finish");
  }
}

void NVR_Rf_Pair_Check_Result() {
  QorDevRfState &s = s_qordev_rf();
  for (int sleeps = 0;; sleeps++) {
    if (s.pairing_state.load() == PAIRING_STATE_DONE) {
      LOG_W("Pairing finish, stop pairing mode");
      rf_stop_pairing();
      uint32_t master = g_rf_master_id.load();
      rf_set_remote_id(&master, 1);
      break;
    }
    if (sleeps == kEndChecks) {
      // The remote id stays: an earlier pairing stays in force.
      rf_stop_pairing();
      LOG_W("Pairing timeout, stop pairing mode");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kEndCheckMs));
  }
  s.pairing_state = PAIRING_STATE_IDLE;
  NVR_led_state_set(LED_STATE_RED_STATIC);
}

int NVR_Rf_PairStart() {
  QorDevRfState &s = s_qordev_rf();
  LOG_W("Start pairing...");
  // Any pairing under way goes on as it is: a second start would otherwise
  // take a finished handshake back and leave a second end thread behind.
  int idle = PAIRING_STATE_IDLE;
  if (!s.pairing_state.compare_exchange_strong(idle, PAIRING_STATE_STARTED)) return 0;
  NVR_Rf_Set_Status(CONNECT_STATUS_LOST, nullptr);
  if (rf_start_pairing(NVR_Rf_Pair_read_cb, NVR_Rf_Pair_event_cb, nullptr, 0) < 0) {
    // The pairing state stays: the link stays down until the program restarts.
    LOG_W("rf_start_pairing() failed");
    rf_cleanup();
    return -1;
  }
  std::thread(NVR_Rf_Pair_Check_Result).detach();
  return 0;
}
