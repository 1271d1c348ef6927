/*
 * Routes SDK commands to a test's scripted answers through one static dispatcher, which logs the
 * code under the lock before it looks for the answer.
 */
#include "fake_bus.h"

#include <algorithm>

#include "sdk_cmd.h"

namespace camd::test {
namespace {
FakeBus *g_bus = nullptr;
}

FakeBus::FakeBus() { g_bus = this; }

FakeBus::~FakeBus() {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto &[code, answer] : answers_) sdk_cmd_unregister(code);
  g_bus = nullptr;
}

void FakeBus::on(int code, Answer answer) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    answers_[code] = std::move(answer);
  }
  sdk_cmd_register(code, dispatch, 1);
}

std::vector<int> FakeBus::calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

int FakeBus::count(int code) const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), code));
}

int FakeBus::dispatch(int code, void *argument) {
  FakeBus *bus = g_bus;
  if (bus == nullptr) return -1;
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(bus->mu_);
    bus->calls_.push_back(code);
    auto it = bus->answers_.find(code);
    if (it == bus->answers_.end()) return -1;
    answer = it->second;
  }
  // The answer runs on a copy with the lock released: one made by on_set takes mu_ itself and
  // would deadlock, and on() may replace the stored one meanwhile.
  return answer(argument);
}

}  // namespace camd::test
