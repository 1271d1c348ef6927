#pragma once
// Waits for a condition that other threads (or the simulated air) bring about:
// polls it until it holds or the test's own limit runs out.
#include <chrono>
#include <thread>

namespace camd::test {

template <typename Pred>
bool eventually(Pred cond, std::chrono::milliseconds limit = std::chrono::seconds(5),
                std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace camd::test
