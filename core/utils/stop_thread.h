#pragma once
// A worker thread stopped the way every module stops its threads: a stop flag,
// then a join. The worker's sleeps end early once the stop is asked for, so a
// stop never waits out a long sleep.
//
//   camd::StopThread t;
//   t.start("btn_loop", [&t] { while (t.sleep_ms(200)) poll(); });
//   ...
//   t.stop();
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace camd {

class StopThread {
 public:
  enum class Stack { kDefault, k4M };

  StopThread() = default;
  ~StopThread() { stop(); }
  StopThread(const StopThread &) = delete;
  StopThread &operator=(const StopThread &) = delete;

  // Starts body on a new joinable thread that names itself name (nullptr: no
  // name), with the default stack or a 4 MiB one. false when the thread cannot
  // be made, or one is there already (not yet stopped).
  bool start(const char *name, std::function<void()> body, Stack stack = Stack::kDefault);
  // Asks the body to end, wakes its sleep and joins it; nothing when no thread
  // is there. Not from the thread itself.
  void stop();
  // A thread was started and not yet stopped (it may have ended on its own).
  bool started() const { return started_; }

  // For the body: true once the stop was asked for.
  bool stopping() const { return stop_.load(); }
  // For the body: sleeps ms milliseconds; false, at once, when the stop is
  // asked for (before or during the sleep).
  bool sleep_ms(int ms);

 private:
  static void *run(void *self);

  pthread_t thread_{};
  bool started_ = false;
  const char *name_ = nullptr;
  std::function<void()> body_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace camd
