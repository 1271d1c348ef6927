/*
 * Runs a body on a pthread and ends it by flag, wake-up and join; the body notices through
 * sleep_ms, which stop cuts short.
 */
#include "stop_thread.h"

#include <chrono>

#include "api_thr.h"
#include "thread_utils.h"

namespace camd {

bool StopThread::start(const char *name, std::function<void()> body, Stack stack) {
  if (started_) return false;
  name_ = name;
  body_ = std::move(body);
  stop_ = false;
  int rc;
  if (stack == Stack::k4M) {
    rc = pthread_create_4m(&thread_, &StopThread::run, this);
  } else {
    rc = pthread_create(&thread_, nullptr, &StopThread::run, this);
  }
  started_ = rc == 0;
  return started_;
}

void StopThread::stop() {
  if (!started_) return;
  {
    // Needed although stop_ is atomic: otherwise the store and notify could fall between a
    // sleeper's check and its wait, and the sleep would run its full time.
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  pthread_join(thread_, nullptr);
  started_ = false;
}

bool StopThread::sleep_ms(int ms) {
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void *StopThread::run(void *self) {
  auto *t = static_cast<StopThread *>(self);
  API_THR_SetName(t->name_);
  t->body_();
  return nullptr;
}

}  // namespace camd
