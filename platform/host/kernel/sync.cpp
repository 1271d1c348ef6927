// Interrupts off, semaphores, wait queues, time and delays.
#include <time.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "wall_clock.h"

extern "C" {
#include <linux/delay.h>
#include <linux/irqflags.h>
#include <linux/jiffies.h>
#include <linux/ktime.h>
#include <linux/semaphore.h>
#include <linux/wait.h>
}

namespace {

std::recursive_mutex &irq_lock() {
  static auto *m = new std::recursive_mutex;
  return *m;
}

int64_t mono_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Deadline for pthread_cond_timedwait on a monotonic condition variable.
struct timespec deadline_after_ms(long ms) {
  int64_t t = mono_ns() + static_cast<int64_t>(ms) * 1000000LL;
  struct timespec ts;
  ts.tv_sec = t / 1000000000LL;
  ts.tv_nsec = t % 1000000000LL;
  return ts;
}

void init_cond(pthread_cond_t *c) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(c, &attr);
  pthread_condattr_destroy(&attr);
}

}  // namespace

extern "C" {

void host_local_irq_disable(void) { irq_lock().lock(); }
void host_local_irq_enable(void) { irq_lock().unlock(); }

unsigned long host_jiffies(void) { return static_cast<unsigned long>(mono_ns() / 1000000LL); }

ktime_t ktime_get(void) {
  ktime_t t;
  t.tv64 = mono_ns();
  return t;
}

void do_gettimeofday(struct timeval *tv) { *tv = camd::wall_timeval(); }

void udelay(unsigned long usecs) {
  int64_t end = mono_ns() + static_cast<int64_t>(usecs) * 1000;
  while (mono_ns() < end) {
  }
}

void mdelay(unsigned long msecs) { udelay(msecs * 1000); }

void msleep(unsigned int msecs) { std::this_thread::sleep_for(std::chrono::milliseconds(msecs)); }

void sema_init(struct semaphore *sem, int val) {
  pthread_mutex_init(&sem->lock, nullptr);
  init_cond(&sem->wait);
  sem->count = static_cast<unsigned int>(val);
}

void down(struct semaphore *sem) {
  pthread_mutex_lock(&sem->lock);
  while (sem->count == 0) pthread_cond_wait(&sem->wait, &sem->lock);
  sem->count--;
  pthread_mutex_unlock(&sem->lock);
}

int down_interruptible(struct semaphore *sem) {
  down(sem);
  return 0;
}

int down_killable(struct semaphore *sem) {
  down(sem);
  return 0;
}

int down_trylock(struct semaphore *sem) {
  pthread_mutex_lock(&sem->lock);
  int busy = sem->count == 0;
  if (!busy) sem->count--;
  pthread_mutex_unlock(&sem->lock);
  return busy;
}

int down_timeout(struct semaphore *sem, long jiffies_timeout) {
  struct timespec end = deadline_after_ms(jiffies_timeout < 0 ? 0 : jiffies_timeout);
  pthread_mutex_lock(&sem->lock);
  int rc = 0;
  while (sem->count == 0) {
    if (pthread_cond_timedwait(&sem->wait, &sem->lock, &end) == ETIMEDOUT && sem->count == 0) {
      rc = -ETIME;
      break;
    }
  }
  if (rc == 0) sem->count--;
  pthread_mutex_unlock(&sem->lock);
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

void host_wait_sleep(wait_queue_head_t *q, unsigned long seen, long timeout_ms) {
  struct timespec end = deadline_after_ms(timeout_ms < 0 ? 0 : timeout_ms);
  pthread_mutex_lock(&q->lock);
  while (q->generation == seen) {
    if (timeout_ms < 0) {
      pthread_cond_wait(&q->wait, &q->lock);
    } else if (pthread_cond_timedwait(&q->wait, &q->lock, &end) == ETIMEDOUT) {
      break;
    }
  }
  pthread_mutex_unlock(&q->lock);
}

}  // extern "C"
