/*
 * Sets up and tears down the button and LED parts around each test and records the button events
 * they report. SetUp registers the command that main_system_start needs to hand over its button
 * callback; without it, start returns -1. TearDown stops the watcher and the main system before it
 * clears the callbacks, and closes the logger last. Events are kept in a global list under g_mu,
 * because the callback is a plain function without access to the fixture.
 */
#include "main_system_fixture.h"

#include <mutex>

#include "btn_handle.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "utils_log.h"

namespace camd::test {
namespace {

std::mutex g_mu;
std::vector<BtnEvent> g_events;

void record_event(int event, int) {
  std::lock_guard lock(g_mu);
  g_events.push_back({event, std::chrono::steady_clock::now()});
}

// The system module's command: stores the callback with the button watcher.
int btn_callback_register(int, void *arg) {
  if (arg == nullptr) return -1;
  return btn_handle_callback_register(*static_cast<SystemBtnCallback *>(arg));
}

}  // namespace

void MainSystemTest::SetUp() {
  {
    std::lock_guard lock(g_mu);
    // Drops events that an earlier test left in the global list.
    g_events.clear();
  }
  // A line reaches the file only when it also passes the console level.
  utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 20);
  sdk_cmd_register(SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER, btn_callback_register, 1);
  main_system_btn_register(record_event);
  btn_handle_init();
}

void MainSystemTest::TearDown() {
  btn_handle_uninit();
  main_system_uninit();
  main_system_btn_register(nullptr);
  btn_handle_callback_register(nullptr);
  sdk_cmd_unregister(SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER);
  utils_log_uninit();
}

int MainSystemTest::start(int enable, int state) {
  led_ = {enable, state};
  if (main_system_init(&led_) != 0) return -1;
  return main_system_start();
}

std::vector<BtnEvent> MainSystemTest::events() const {
  std::lock_guard lock(g_mu);
  return g_events;
}

std::vector<int> MainSystemTest::event_kinds() const {
  std::vector<int> kinds;
  for (const auto &e : events()) kinds.push_back(e.event);
  return kinds;
}

}  // namespace camd::test
