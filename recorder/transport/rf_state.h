#pragma once
// The RF adapter's state, shared by its slots and threads. The link flag,
// status, pairing state, paired flag and heartbeat counter are single words
// written by one side and read by the others.
#include <atomic>
#include <cstdint>

#include "app_param.h"
#include "nvr_tx.h"
#include "stop_thread.h"

struct QorDevRfState {
  std::atomic<int> connect_status{CONNECT_STATUS_LOST};
  std::atomic<int> pairing_state{PAIRING_STATE_IDLE};
  std::atomic<int> paired{0};
  std::atomic<int> link{0};             // last rf_get_link_status of the recorder
  std::atomic<int> heartbeat_count{0};  // supervision passes since the recorder's last packet
  std::atomic<bool> recv_task_started{false};
  std::atomic<void (*)(const void *, int)> recv_cb{nullptr};
  std::atomic<int (*)()> login_cb{nullptr};
  std::atomic<int (*)()> heartbeat_cb{nullptr};
  app_param *params = nullptr;
  camd::StopThread supervision;
  camd::StopThread login;
  camd::StopThread debug;
};

QorDevRfState &s_qordev_rf();

// Saves app.json after the adapter changed the ids in params.
void rf_save_params();
