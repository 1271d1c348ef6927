// Workqueues (one thread each) and kernel timers (one timer thread).
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "kernel_internal.h"

extern "C" {
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/timer.h>
#include <linux/workqueue.h>
}

using camd::kernel::internal::live_add;
using camd::kernel::internal::name_this_thread;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::trace;

struct workqueue_struct {
  std::string name;
  std::mutex mu;
  std::condition_variable cv;
  struct work_struct *head = nullptr;
  struct work_struct *tail = nullptr;
  bool running = false;   // an item is being run
  bool draining = false;  // destroy_workqueue is emptying the queue
  bool stopping = false;  // drained: the thread ends
  unsigned runs = 0;      // items run while draining
  std::thread thread;

  void loop() {
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return head != nullptr || stopping; });
      if (head == nullptr) return;  // stopping and drained
      if (draining && (++runs == 10 || (runs % 100 == 0 && runs <= 1000))) {
        lock.unlock();
        printk(KERN_WARNING "workqueue %s: drain_workqueue() isn't complete after %u tries\n", name.c_str(), runs);
        lock.lock();
      }
      struct work_struct *w = head;
      head = w->host_next;
      if (head == nullptr) tail = nullptr;
      w->host_next = nullptr;
      w->pending = 0;
      running = true;
      lock.unlock();
      w->func(w);
      lock.lock();
      running = false;
      cv.notify_all();
    }
  }
};

extern "C" {

struct workqueue_struct *alloc_workqueue(const char *name, unsigned int, int) {
  if (should_fail("alloc_workqueue")) return nullptr;
  auto *wq = new workqueue_struct;
  wq->name = name != nullptr ? name : "";
  wq->thread = std::thread([wq] {
    name_this_thread(wq->name);
    wq->loop();
  });
  live_add("workqueue", 1);
  trace("alloc_workqueue " + wq->name);
  return wq;
}

bool queue_work(struct workqueue_struct *wq, struct work_struct *work) {
  std::unique_lock lock(wq->mu);
  // While the queue drains only its own items may queue work (chained work);
  // anything else is refused with a warning, as the kernel does.
  if (wq->draining && std::this_thread::get_id() != wq->thread.get_id()) {
    lock.unlock();
    printk(KERN_WARNING "WARNING: workqueue %s: work queued from outside while draining\n", wq->name.c_str());
    return false;
  }
  if (work->pending != 0) return false;
  work->pending = 1;
  work->host_next = nullptr;
  // The thread is woken only when it waits for work: one that runs an item
  // takes the next on its own.
  const bool idle = wq->head == nullptr && !wq->running;
  if (wq->tail != nullptr) {
    wq->tail->host_next = work;
  } else {
    wq->head = work;
  }
  wq->tail = work;
  lock.unlock();
  if (idle) camd::kernel::internal::wake_when_irqs_on([wq] { wq->cv.notify_all(); });
  return true;
}

void flush_workqueue(struct workqueue_struct *wq) {
  std::unique_lock lock(wq->mu);
  wq->cv.wait(lock, [&] { return wq->head == nullptr && !wq->running; });
}

// Drains the queue: its items run, also those queued again by running items,
// for as long as they keep queueing (a work item that re-queues itself for
// ever keeps this call from returning, as in the kernel); then ends the thread.
void destroy_workqueue(struct workqueue_struct *wq) {
  if (wq == nullptr) return;
  {
    std::unique_lock lock(wq->mu);
    wq->draining = true;
    wq->cv.wait(lock, [&] { return wq->head == nullptr && !wq->running; });
    wq->stopping = true;
    wq->cv.notify_all();
  }
  wq->thread.join();
  live_add("workqueue", -1);
  trace("destroy_workqueue " + wq->name);
  delete wq;
}

}  // extern "C"

namespace {

// All pending timers by expiry; callbacks run on this thread with interrupts off.
struct TimerService {
  std::mutex mu;
  std::condition_variable cv;
  std::multimap<unsigned long, struct timer_list *> pending;
  struct timer_list *running = nullptr;
  unsigned long seq = 0;
  std::thread thread;

  static TimerService &get() {
    static TimerService *s = [] {
      auto *t = new TimerService;
      t->thread = std::thread([t] {
        name_this_thread("ktimers");
        t->loop();
      });
      t->thread.detach();
      return t;
    }();
    return *s;
  }

  void erase(struct timer_list *t) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->second == t) {
        pending.erase(it);
        break;
      }
    }
  }

  void loop() {
    std::unique_lock lock(mu);
    for (;;) {
      if (pending.empty()) {
        cv.wait(lock);
        continue;
      }
      auto it = pending.begin();
      long wait = static_cast<long>(it->first - host_jiffies());
      if (wait > 0) {
        cv.wait_for(lock, std::chrono::milliseconds(wait));
        continue;
      }
      struct timer_list *t = it->second;
      pending.erase(it);
      t->host_pending = 0;
      live_add("timer", -1);
      running = t;
      auto fn = t->function;
      unsigned long data = t->data;
      lock.unlock();
      host_local_irq_disable();
      fn(data);
      host_local_irq_enable();
      lock.lock();
      running = nullptr;
      cv.notify_all();
    }
  }
};

}  // namespace

extern "C" {

void init_timer(struct timer_list *timer) {
  timer->host_pending = 0;
  timer->host_seq = 0;
  timer->expires = 0;
}

int mod_timer(struct timer_list *timer, unsigned long expires) {
  TimerService &s = TimerService::get();
  std::lock_guard lock(s.mu);
  int was = timer->host_pending;
  if (was) {
    s.erase(timer);
  } else {
    live_add("timer", 1);
  }
  timer->expires = expires;
  timer->host_pending = 1;
  s.pending.emplace(expires, timer);
  // The timer thread sleeps until the earliest expiry: only a new earliest
  // one needs it awake.
  if (s.pending.begin()->second == timer) s.cv.notify_all();
  return was;
}

void add_timer(struct timer_list *timer) { mod_timer(timer, timer->expires); }

int del_timer(struct timer_list *timer) {
  TimerService &s = TimerService::get();
  std::lock_guard lock(s.mu);
  if (!timer->host_pending) return 0;
  s.erase(timer);
  timer->host_pending = 0;
  live_add("timer", -1);
  return 1;
}

int del_timer_sync(struct timer_list *timer) {
  TimerService &s = TimerService::get();
  std::unique_lock lock(s.mu);
  int was = 0;
  if (timer->host_pending) {
    s.erase(timer);
    timer->host_pending = 0;
    live_add("timer", -1);
    was = 1;
  }
  s.cv.wait(lock, [&] { return s.running != timer; });
  // A callback that re-armed itself while we waited is taken off too.
  if (timer->host_pending) {
    s.erase(timer);
    timer->host_pending = 0;
    live_add("timer", -1);
  }
  return was;
}

int timer_pending(const struct timer_list *timer) {
  TimerService &s = TimerService::get();
  std::lock_guard lock(s.mu);
  return timer->host_pending;
}

}  // extern "C"
