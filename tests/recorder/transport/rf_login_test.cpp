// The login thread step by step with sleeps that take no time: when it logs
// in, when it waits, when it asks for a re-initialisation and when it reboots.
#include <gtest/gtest.h>

#include <functional>

#include "rf_login.h"
#include "rf_state.h"

namespace {

struct Script {
  QorDevRfState &s = s_qordev_rf();
  int sleeps = 0;
  int max_sleeps = 1000;
  std::function<void(int)> on_sleep;  // what the rest of the system does meanwhile
  int reinits = 0;
  int recv_tasks = 0;
  int reboots = 0;
  int exit_status = 1;
  int logins = 0;

  RfLoginLoop::Env env() {
    RfLoginLoop::Env e;
    e.sleep_ms = [this](int) {
      if (on_sleep) on_sleep(sleeps);
      return ++sleeps < max_sleeps;
    };
    e.reinit = [this] { reinits++; };
    e.start_recv_task = [this] {
      recv_tasks++;
      return true;
    };
    e.reboot = [this] { reboots++; };
    e.exit = [this](int status) { exit_status = status; };
    return e;
  }
};

Script *g_script = nullptr;
bool g_recorder_answers = false;

int count_login() {
  g_script->logins++;
  if (g_recorder_answers) NVR_Rf_Set_Status(3, nullptr);
  return 0;
}

class RfLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script;
    script.s.paired = 1;
    script.s.link = 0;
    script.s.login_cb = count_login;
  }
  Script script;
};

TEST_F(RfLogin, UnpairedCameraNeverLogsIn) {
  script.s.paired = 0;
  script.s.link = 1;
  RfLoginLoop(script.s, script.env()).run();
  EXPECT_EQ(script.logins, 0);
  EXPECT_EQ(script.recv_tasks, 0);
}

TEST_F(RfLogin, LinkUpStartsTheReceiveTaskOnceAndLogsIn) {
  g_recorder_answers = true;
  script.on_sleep = [this](int n) {
    // Link up, down again, up again.
    script.s.link = (n < 3 || n >= 10) ? 1 : 0;
  };
  script.max_sleeps = 20;
  script.s.link = 1;
  RfLoginLoop loop(script.s, script.env());
  loop.run();
  EXPECT_EQ(script.recv_tasks, 1);
  EXPECT_EQ(script.logins, 2);
  EXPECT_EQ(loop.failures(), 0);
  EXPECT_EQ(NVR_Rf_Get_Status(), CONNECT_STATUS_LOGGED_IN);
}

TEST_F(RfLogin, FifthFailedLoginInAllReboots) {
  g_recorder_answers = false;
  // Two logins fail, the link drops during the third; after the link is back
  // the third failure of the new spell is the fifth in all.
  script.on_sleep = [this](int n) {
    if (n == 14) script.s.link = 0;
    if (n == 40) script.s.link = 1;
  };
  script.s.link = 1;
  int logins_at_reboot = 0;
  RfLoginLoop::Env env = script.env();
  env.reboot = [&] {
    script.reboots++;
    logins_at_reboot = script.logins;
    script.max_sleeps = 0;  // the reboot ends the run
  };
  RfLoginLoop loop(script.s, env);
  loop.run();
  EXPECT_EQ(script.reboots, 1);
  EXPECT_EQ(loop.failures(), 5);
  EXPECT_EQ(logins_at_reboot, 6);
}

TEST_F(RfLogin, TwoMinutesWithoutLinkAskForAReinit) {
  // Each unchanged pass without link takes one sleep; the 121st asks.
  script.max_sleeps = 120;
  RfLoginLoop(script.s, script.env()).run();
  EXPECT_EQ(script.reinits, 0);
  script.sleeps = 0;
  script.max_sleeps = 121;
  RfLoginLoop(script.s, script.env()).run();
  EXPECT_EQ(script.reinits, 1);
  EXPECT_EQ(script.logins, 0);
}

TEST_F(RfLogin, PairingKeepsTheStatusLost) {
  script.s.link = 1;
  script.s.pairing_state = PAIRING_STATE_STARTED;
  NVR_Rf_Set_Status(CONNECT_STATUS_LINKED, nullptr);
  script.max_sleeps = 5;
  RfLoginLoop(script.s, script.env()).run();
  EXPECT_EQ(NVR_Rf_Get_Status(), CONNECT_STATUS_LOST);
  EXPECT_EQ(script.logins, 0);
}

TEST_F(RfLogin, NoLoginCallbackEndsTheProcess) {
  script.s.login_cb = nullptr;
  script.s.link = 1;
  RfLoginLoop(script.s, script.env()).run();
  EXPECT_EQ(script.exit_status, -1);
}

}  // namespace
