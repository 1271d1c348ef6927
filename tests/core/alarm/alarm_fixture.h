#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alarm_event.h"
#include "alarm_handle.h"
#include "temp_root.h"
#include "utils_log.h"

namespace camd::test {

// What one subscriber received.
struct Heard {
  int filter;
  int type;
  uint32_t time;
  int value;
  bool operator==(const Heard &) const = default;
};

// Subscriber N records what it hears, in order, together with the order of
// calls across subscribers.
struct Ear {
  static inline std::mutex lock;
  static inline std::vector<Heard> heard[16];
  static inline std::vector<int> call_order;

  template <int N>
  static void cb(int filter, int type, uint32_t time, int value) {
    std::lock_guard<std::mutex> g(lock);
    heard[N].push_back({filter, type, time, value});
    call_order.push_back(N);
  }
  static std::vector<Heard> of(int n) {
    std::lock_guard<std::mutex> g(lock);
    return heard[n];
  }
  static size_t count(int n) { return of(n).size(); }
  static void reset() {
    std::lock_guard<std::mutex> g(lock);
    for (auto &h : heard) h.clear();
    call_order.clear();
  }
};

// A device root, the logger on the console, the module's rows on the bus;
// the module is taken down after each case.
class AlarmTest : public RootTest {
 protected:
  void SetUp() override {
    utils_log_init("/tmp/system.log", 5, 5, 0, 0);
    Ear::reset();
    alarm_cmd_register();
  }
  void TearDown() override {
    alarm_handle_uninit();
    utils_log_uninit();
  }

  static int send(int code, void *arg = nullptr) { return SDK_Cmd_Impl(code, arg); }
  static int push(int type, uint32_t time = 1700000000, int value = 0) {
    alarm_event e{type, time, value};
    return send(SDK_CMD_ALARM_EVENT_PUSH, &e);
  }
  static int subscribe(const char *name, alarm_event_callback cb, int filter) {
    alarm_cb_info info{};
    info.filter = filter;
    info.callback = cb;
    snprintf(info.name, sizeof(info.name), "%s", name);
    return send(SDK_CMD_ALARM_CB_REGISTER, &info);
  }
  static int unsubscribe(const char *name) {
    alarm_cb_info info{};
    snprintf(info.name, sizeof(info.name), "%s", name);
    return send(SDK_CMD_ALARM_CB_UNREGISTER, &info);
  }
  // Polls until done() holds or 5 s have passed.
  static bool wait_for(const std::function<bool()> &done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

}  // namespace camd::test
