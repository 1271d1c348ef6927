#pragma once
// The host's task record (linux/sched.h): one per thread, made on first use.
#include <pthread.h>

#include <condition_variable>
#include <mutex>

struct task_struct {
  std::mutex mu;
  pthread_t thread{};
  int in_call = 0;          // depth of system calls in progress
  bool sigpending = false;  // a signal came during the current call
  bool sleeping = false;    // in a kernel sleep
  // What an interruptible sleep waits on, for the sender's wake-up.
  pthread_mutex_t *wake_mu = nullptr;
  pthread_cond_t *wake_cv = nullptr;
  int wakers = 0;  // senders between reading wake_* and their broadcast
  std::condition_variable wakers_done;

  // Marks a sleep (interruptible when mu/cv are given) and its end; the end
  // waits for a sender still waking the sleep, so the object slept on may go.
  // Call begin_sleep with mu held, end_sleep after releasing it.
  void begin_sleep(pthread_mutex_t *mu, pthread_cond_t *cv);
  void end_sleep();
  bool pending();
};

namespace camd::kernel::internal {

struct task_struct *self_task();
// A system call of the calling thread starts / ends with rc; returns what
// user space sees (a signal turns the restart codes into -EINTR).
void syscall_enter();
long syscall_exit(long rc);

}  // namespace camd::kernel::internal
