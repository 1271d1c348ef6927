/*
 * Serialises life-cycle steps with the process's termination through one mutex and one flag. A
 * step checks the flag while holding the mutex, and the termination sets the flag before it waits
 * for the mutex.
 */
#include "lifecycle_gate.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace camd {
namespace {

// Held while a step runs.
std::timed_mutex s_gate;
std::atomic<bool> s_terminating{false};

std::function<void(const char *, bool)> &step_hook() {
  static std::function<void(const char *, bool)> hook;
  return hook;
}

[[noreturn]] void wait_for_the_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

// The mutex is not recursive, so a step must not call lifecycle_step itself.
void lifecycle_step(const char *name, const std::function<void()> &step) {
  std::unique_lock<std::timed_mutex> lock(s_gate);
  if (s_terminating) {
    // Released before the endless wait, or lifecycle_terminate could not get the gate.
    lock.unlock();
    wait_for_the_end();
  }
  if (step_hook()) step_hook()(name, false);
  step();
  if (step_hook()) step_hook()(name, true);
}

bool lifecycle_terminate(std::chrono::milliseconds limit) {
  // Set before locking: a step that takes the gate from here on sees it and does not run.
  s_terminating = true;
  std::unique_lock<std::timed_mutex> lock(s_gate, std::defer_lock);
  return lock.try_lock_for(limit);
}

bool lifecycle_terminating() { return s_terminating; }

void lifecycle_set_step_hook(std::function<void(const char *name, bool done)> hook) { step_hook() = std::move(hook); }

}  // namespace camd
