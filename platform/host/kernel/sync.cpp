// Interrupts off, semaphores, wait queues, time and delays.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel_internal.h"
#include "task.h"
#include "wall_clock.h"

extern "C" {
#include <linux/delay.h>
#include <linux/irqflags.h>
#include <linux/jiffies.h>
#include <linux/ktime.h>
#include <linux/sched.h>
#include <linux/semaphore.h>
#include <linux/wait.h>
}

using camd::kernel::internal::self_task;

namespace {

// Builds interrupt masking, semaphores, wait queues and delays on host threads. Turning interrupts
// off takes one process-wide recursive lock, and wake-ups or interrupts that come up meanwhile on
// that thread are held back until its outermost enable. Semaphores and wait queues pair a mutex
// with a condition variable, and interruptible sleeps give both to the task so that the sleep can
// be cut short. A waiter must read a queue's generation before it tests its condition, and then
// sleeps only while that number is unchanged, so a wake-up in between is not lost. One jiffy is
// one millisecond.
std::recursive_mutex &irq_lock() {
  static auto *m = new std::recursive_mutex;
  return *m;
}

// How deep this thread is in "interrupts off", and whether an interrupt
// raised meanwhile waits for them to come on again.
thread_local int t_irq_depth = 0;
// Stays set through nested sections and is cleared when irq_owed_taken_here is asked at depth
// zero.
thread_local bool t_irq_owed = false;
// Wake-ups made while interrupts were off here: they take effect as they come
// on, as a wake-up from an interrupt handler does on the uniprocessor camera
// (the woken task runs after the handler returns).
thread_local std::vector<std::function<void()>> t_irq_wakes;

int64_t mono_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Deadline for pthread_cond_timedwait on a monotonic condition variable. A
// wait longer than a century (MAX_JIFFY_OFFSET: the kernel's "for ever") ends
// after a century.
struct timespec deadline_after_ms(long ms) {
  // The cap also keeps the product in range: a century is about 3.16e12 ms, or 3.16e18 ns, and
  // int64_t ends near 9.22e18.
  constexpr int64_t kCenturyMs = 100LL * 366 * 24 * 3600 * 1000;
  int64_t t = mono_ns() + std::min<int64_t>(ms, kCenturyMs) * 1000000LL;
  struct timespec ts;
  ts.tv_sec = t / 1000000000LL;
  ts.tv_nsec = t % 1000000000LL;
  return ts;
}

void init_cond(pthread_cond_t *c) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // A condition variable measures deadlines on the realtime clock by default, while the deadlines
  // here come from mono_ns.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(c, &attr);
  pthread_condattr_destroy(&attr);
}

}  // namespace

extern "C" {

// One thread may nest this, and each call needs its own enable on the same thread. Any other
// thread blocks here until the owner has left its outermost section.
void host_local_irq_disable(void) {
  irq_lock().lock();
  ++t_irq_depth;
}

// An interrupt raised while they were off is taken as they come on, as the
// camera's CPU does.
void host_local_irq_enable(void) {
  --t_irq_depth;
  irq_lock().unlock();
  if (t_irq_depth != 0) return;
  if (!t_irq_wakes.empty()) {
    // The list is swapped out before it is walked, because a wake-up may itself turn interrupts
    // off and on and add to t_irq_wakes.
    std::vector<std::function<void()>> wakes;
    wakes.swap(t_irq_wakes);
    for (auto &wake : wakes) wake();
  }
  // Asking clears the mark, so interrupts owed to this thread are taken once, after the lock has
  // been released.
  if (camd::kernel::internal::irq_owed_taken_here()) camd::kernel::internal::take_raised_irqs();
}

unsigned long host_jiffies(void) { return static_cast<unsigned long>(mono_ns() / 1000000LL); }

ktime_t ktime_get(void) {
  ktime_t t;
  t.tv64 = mono_ns();
  return t;
}

void do_gettimeofday(struct timeval *tv) { *tv = camd::wall_timeval(); }

void udelay(unsigned long usecs) {
  int64_t end = mono_ns() + static_cast<int64_t>(usecs) * 1000;
  // Spins on the monotonic clock instead of sleeping, so the calling thread keeps its CPU busy for
  // the whole delay.
  while (mono_ns() < end) {
  }
}

void mdelay(unsigned long msecs) { udelay(msecs * 1000); }

void msleep(unsigned int msecs) {
  struct task_struct *t = self_task();
  // No mutex or condition is given, unlike in msleep_interruptible, because nothing may end this
  // sleep early.
  t->begin_sleep(nullptr, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
  t->end_sleep();
}

namespace {

// The task's own sleep for msleep_interruptible.
struct TaskSleep {
  pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cv;
  TaskSleep() { init_cond(&cv); }
};

}  // namespace

unsigned long msleep_interruptible(unsigned int msecs) {
  // One per thread and set up on first use; the thread sleeps on its own condition and shares it
  // with no other sleeper.
  thread_local TaskSleep ts;
  struct task_struct *t = self_task();
  int64_t end = mono_ns() + static_cast<int64_t>(msecs) * 1000000LL;
  struct timespec deadline = deadline_after_ms(msecs);
  pthread_mutex_lock(&ts.mu);
  t->begin_sleep(&ts.mu, &ts.cv);
  while (!t->pending() && mono_ns() < end) pthread_cond_timedwait(&ts.cv, &ts.mu, &deadline);
  pthread_mutex_unlock(&ts.mu);
  t->end_sleep();
  int64_t left = end - mono_ns();
  // Rounds what is left up to whole milliseconds: 1.2 ms left returns 2. A return of 0 means the
  // full time has passed.
  return left > 0 ? static_cast<unsigned long>((left + 999999) / 1000000) : 0;
}

void sema_init(struct semaphore *sem, int val) {
  pthread_mutex_init(&sem->lock, nullptr);
  init_cond(&sem->wait);
  sem->count = static_cast<unsigned int>(val);
}

void down(struct semaphore *sem) {
  struct task_struct *t = self_task();
  pthread_mutex_lock(&sem->lock);
  if (sem->count == 0) {
    // The sleep is reported without a lock or condition because down cannot be interrupted. The
    // loop below tests the count again after each wake-up, since another thread may have taken it
    // first.
    t->begin_sleep(nullptr, nullptr);
    while (sem->count == 0) pthread_cond_wait(&sem->wait, &sem->lock);
    sem->count--;
    pthread_mutex_unlock(&sem->lock);
    t->end_sleep();
    return;
  }
  sem->count--;
  pthread_mutex_unlock(&sem->lock);
}

int down_interruptible(struct semaphore *sem) {
  struct task_struct *t = self_task();
  pthread_mutex_lock(&sem->lock);
  // A semaphore that is free is taken without looking at pending, so -EINTR can come only from a
  // call that had to wait.
  if (sem->count > 0) {
    sem->count--;
    pthread_mutex_unlock(&sem->lock);
    return 0;
  }
  int rc = 0;
  t->begin_sleep(&sem->lock, &sem->wait);
  while (sem->count == 0) {
    if (t->pending()) {
      rc = -EINTR;
      break;
    }
    pthread_cond_wait(&sem->wait, &sem->lock);
  }
  // The loop tests the count before pending, so if both are true after a wake-up the semaphore is
  // taken and 0 returned.
  if (rc == 0) sem->count--;
  pthread_mutex_unlock(&sem->lock);
  t->end_sleep();
  return rc;
}

int down_killable(struct semaphore *sem) { return down_interruptible(sem); }

int down_trylock(struct semaphore *sem) {
  pthread_mutex_lock(&sem->lock);
  // Follows the Linux convention: 0 means the semaphore was taken, 1 that it was not.
  int busy = sem->count == 0;
  if (!busy) sem->count--;
  pthread_mutex_unlock(&sem->lock);
  return busy;
}

int down_timeout(struct semaphore *sem, long jiffies_timeout) {
  struct task_struct *t = self_task();
  // One absolute deadline covers the whole wait, so early wake-ups do not lengthen it. A negative
  // timeout becomes 0.
  struct timespec end = deadline_after_ms(jiffies_timeout < 0 ? 0 : jiffies_timeout);
  pthread_mutex_lock(&sem->lock);
  int rc = 0;
  bool slept = false;
  while (sem->count == 0) {
    if (!slept) {
      t->begin_sleep(nullptr, nullptr);
      slept = true;
    }
    // The count is tested again after a timeout, so an up that arrives just as the time runs out
    // still succeeds.
    if (pthread_cond_timedwait(&sem->wait, &sem->lock, &end) == ETIMEDOUT && sem->count == 0) {
      rc = -ETIME;
      break;
    }
  }
  if (rc == 0) sem->count--;
  pthread_mutex_unlock(&sem->lock);
  if (slept) t->end_sleep();
  return rc;
}

void up(struct semaphore *sem) {
  pthread_mutex_lock(&sem->lock);
  sem->count++;
  pthread_cond_signal(&sem->wait);
  pthread_mutex_unlock(&sem->lock);
}

void init_waitqueue_head(wait_queue_head_t *q) {
  pthread_mutex_init(&q->lock, nullptr);
  init_cond(&q->wait);
  q->polls = nullptr;
  q->generation = 0;
}

void __wake_up(wait_queue_head_t *q) {
  pthread_mutex_lock(&q->lock);
  // The new generation is what releases the sleepers; the broadcast only makes them look. The poll
  // callbacks run under the same lock, so no entry can be unlinked while the list is walked.
  q->generation++;
  pthread_cond_broadcast(&q->wait);
  for (struct host_poll_entry *e = q->polls; e != nullptr; e = e->next) e->wake(e);
  pthread_mutex_unlock(&q->lock);
}

unsigned long host_wait_generation(wait_queue_head_t *q) {
  pthread_mutex_lock(&q->lock);
  unsigned long g = q->generation;
  pthread_mutex_unlock(&q->lock);
  return g;
}

namespace {

// Returns 1 only when interrupted. A wake-up and a timeout both return 0, so the caller has to
// test its condition and the time left again. A negative timeout waits without limit.
int wait_sleep(wait_queue_head_t *q, unsigned long seen, long timeout_ms, bool interruptible) {
  struct task_struct *t = self_task();
  struct timespec end = deadline_after_ms(timeout_ms < 0 ? 0 : timeout_ms);
  int rc = 0;
  pthread_mutex_lock(&q->lock);
  t->begin_sleep(interruptible ? &q->lock : nullptr, interruptible ? &q->wait : nullptr);
  // With seen 5, a wake-up that has already raised the generation to 6 ends the loop before any
  // sleep.
  while (q->generation == seen) {
    if (interruptible && t->pending()) {
      rc = 1;
      break;
    }
    if (timeout_ms < 0) {
      pthread_cond_wait(&q->wait, &q->lock);
    } else if (pthread_cond_timedwait(&q->wait, &q->lock, &end) == ETIMEDOUT) {
      break;
    }
  }
  pthread_mutex_unlock(&q->lock);
  t->end_sleep();
  return rc;
}

}  // namespace

void host_wait_sleep(wait_queue_head_t *q, unsigned long seen, long timeout_ms) {
  wait_sleep(q, seen, timeout_ms, false);
}

int host_wait_sleep_interruptible(wait_queue_head_t *q, unsigned long seen, long timeout_ms) {
  return wait_sleep(q, seen, timeout_ms, true);
}

}  // extern "C"

namespace camd::kernel::internal {

bool irqs_off_here() { return t_irq_depth > 0; }

void irq_owed_here() { t_irq_owed = true; }

bool irq_owed_taken_here() {
  // Inside a masked section this returns false and keeps the mark, so the interrupt is still owed
  // when the section ends.
  if (t_irq_depth > 0 || !t_irq_owed) return false;
  t_irq_owed = false;
  return true;
}

// Runs the wake-up at once when this thread has interrupts on; otherwise it is queued, and the
// outermost enable runs the queue in order.
void wake_when_irqs_on(std::function<void()> wake) {
  if (t_irq_depth > 0) {
    t_irq_wakes.push_back(std::move(wake));
  } else {
    wake();
  }
}

// Does not wait if another thread has interrupts off. After a return of true the caller owes one
// host_local_irq_enable on this thread.
bool irq_try_disable() {
  if (!irq_lock().try_lock()) return false;
  ++t_irq_depth;
  return true;
}

}  // namespace camd::kernel::internal
