#include "rf_login.h"

#include "utils_log.h"

void RfLoginLoop::run() {
  while (step()) {
  }
}

// One pass of the loop; false once the thread is to end.
bool RfLoginLoop::step() {
  if (s_.paired.load() == 0) {
    last_link_ = 0;
    return env_.sleep_ms(1000);
  }
  if (s_.pairing_state.load() != PAIRING_STATE_IDLE) {
    LOG_I("is in pairing");
    NVR_Rf_Set_Status(CONNECT_STATUS_LOST, nullptr);
    last_link_ = 0;
    return env_.sleep_ms(1000);
  }
  int link = s_.link.load();
  if (link == last_link_) {
    if (link == 0) {
      if (no_link_ < kRfNoLinkReinitPasses) {
        no_link_++;
      } else {
        LOG_E("link is lost more than 2 minutes, reinit rf!");
        no_link_ = 0;
        env_.reinit();
      }
    }
    return env_.sleep_ms(1000);
  }
  last_link_ = link;
  if (link == 0) {
    LOG_W("link is lost");
    NVR_Rf_Set_Status(CONNECT_STATUS_LOST, nullptr);
    return env_.sleep_ms(3000);
  }
  LOG_W("link successful ...");
  NVR_Rf_Set_Status(CONNECT_STATUS_LINKED, nullptr);
  if (!s_.recv_task_started.exchange(true)) {
    if (!env_.start_recv_task()) LOG_E("create QorMdev_Rf_Message_Task error:%d", -1);
  }
  if (!env_.sleep_ms(2000)) return false;
  return log_in();
}

// Logs in until the recorder answers, the link drops or the fifth failure in
// all reboots; then waits while logged in. false once the thread is to end.
bool RfLoginLoop::log_in() {
  for (;;) {
    auto login = s_.login_cb.load();
    if (login == nullptr) {
      LOG_E("login_cb is null");
      env_.exit(-1);
      return false;
    }
    LOG_W("send login message !");
    login();
    bool answered = NVR_Rf_Get_Status() == CONNECT_STATUS_LOGGED_IN;
    for (int i = 0; i < kRfLoginWaitSeconds && !answered; i++) {
      if (!env_.sleep_ms(1000)) return false;
      answered = NVR_Rf_Get_Status() == CONNECT_STATUS_LOGGED_IN;
    }
    if (answered || s_.link.load() == 0) break;
    if (++failures_ >= kRfLoginFailuresReboot) {
      LOG_E("login failed count == 5, reboot device.");
      env_.reboot();
    }
    if (!env_.sleep_ms(0)) return false;
  }
  while (NVR_Rf_Get_Status() == CONNECT_STATUS_LOGGED_IN && s_.link.load() == 1) {
    if (!env_.sleep_ms(1000)) return false;
  }
  return true;
}
