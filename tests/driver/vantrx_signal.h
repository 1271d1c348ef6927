#pragma once
// Ending a call that sleeps in the driver with a signal, as user space does.
#include <pthread.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "host_kernel.h"
#include "wait_until.h"

namespace camd::test {

// Runs call() on a thread of its own, checks that it sleeps in the driver
// (and that ready() holds, when given), sends that thread a signal and
// returns what the call returned; *took is how long the call lasted. A call
// that a signal cannot end fails the test (and ends the process: its thread
// is stuck in the driver for good).
inline int interrupted(const std::function<int()> &call, std::chrono::milliseconds *took = nullptr,
                       const std::function<bool()> &ready = {}) {
  using namespace std::chrono_literals;
  std::atomic<bool> done{false};
  std::atomic<int> rc{0};
  auto t0 = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point t1;
  std::thread t([&] {
    rc = call();
    t1 = std::chrono::steady_clock::now();
    done = true;
  });
  pthread_t th = t.native_handle();
  auto poll = [](const std::function<bool()> &cond) { return wait_until(cond, 5s, 1ms); };
  EXPECT_TRUE(poll([&] { return kernel::task_sleeping(th) || done; }));
  if (ready) {
    EXPECT_TRUE(poll([&] { return ready() || done; }));
  }
  std::this_thread::sleep_for(20ms);  // still waiting
  EXPECT_FALSE(done.load()) << "returned " << rc.load() << " before the signal";
  kernel::send_signal(th);
  if (!poll([&] { return done.load(); })) {
    ADD_FAILURE() << "the signal did not end the wait";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  t.join();
  if (took != nullptr) *took = std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0);
  return rc;
}

}  // namespace camd::test
