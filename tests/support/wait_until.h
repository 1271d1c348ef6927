#pragma once
// Waiting in tests for something that another thread or process does.
#include <chrono>
#include <thread>

namespace camd::test {

// Waits until pred() holds or limit has passed, checking every step; returns pred().
template <typename Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit,
                std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(step);
  }
  return pred();
}

}  // namespace camd::test
