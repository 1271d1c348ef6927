// Tasks and signals: the user thread in a system call, and signals sent to it
// that end its interruptible sleeps.
#include "task.h"

#include <map>

#include "host_kernel.h"
#include "kernel_internal.h"

extern "C" {
#include <linux/sched.h>
}

namespace camd::kernel::internal {
namespace {

std::mutex &registry_mu() {
  static auto *m = new std::mutex;
  return *m;
}
std::map<pthread_t, struct task_struct *> &registry() {
  static auto *r = new std::map<pthread_t, struct task_struct *>;
  return *r;
}

// Registers the thread's task while the thread lives.
struct TaskHolder {
  struct task_struct task;
  TaskHolder() {
    task.thread = pthread_self();
    std::lock_guard lock(registry_mu());
    registry()[task.thread] = &task;
  }
  ~TaskHolder() {
    std::lock_guard lock(registry_mu());
    registry().erase(task.thread);
  }
};

}  // namespace

struct task_struct *self_task() {
  thread_local TaskHolder holder;
  return &holder.task;
}

void syscall_enter() {
  struct task_struct *t = self_task();
  std::lock_guard lock(t->mu);
  t->in_call++;
}

long syscall_exit(long rc) {
  struct task_struct *t = self_task();
  bool delivered = false;
  {
    std::lock_guard lock(t->mu);
    if (--t->in_call == 0 && t->sigpending) {
      t->sigpending = false;
      delivered = true;
    }
  }
  // The signal's handler runs on the way out; the call ends with EINTR (no
  // handler asks for a restart here).
  if (delivered && (rc == -ERESTARTSYS || rc == -ERESTARTNOINTR || rc == -ERESTARTNOHAND)) return -EINTR;
  if (rc == -ENOIOCTLCMD) return -ENOTTY;
  return rc;
}

}  // namespace camd::kernel::internal

using camd::kernel::internal::self_task;

void task_struct::begin_sleep(pthread_mutex_t *mu_, pthread_cond_t *cv_) {
  std::lock_guard lock(mu);
  sleeping = true;
  wake_mu = mu_;
  wake_cv = cv_;
}

void task_struct::end_sleep() {
  std::unique_lock lock(mu);
  sleeping = false;
  wake_mu = nullptr;
  wake_cv = nullptr;
  wakers_done.wait(lock, [&] { return wakers == 0; });
}

bool task_struct::pending() {
  std::lock_guard lock(mu);
  return sigpending;
}

namespace camd::kernel {

bool send_signal(pthread_t thread) {
  struct task_struct *t = nullptr;
  std::lock_guard reg(internal::registry_mu());
  auto it = internal::registry().find(thread);
  if (it == internal::registry().end()) return false;
  t = it->second;
  pthread_mutex_t *wm;
  pthread_cond_t *wc;
  {
    std::lock_guard lock(t->mu);
    if (t->in_call == 0) return false;  // handled in user space
    t->sigpending = true;
    wm = t->wake_mu;
    wc = t->wake_cv;
    if (wm != nullptr) t->wakers++;
  }
  if (wm != nullptr) {
    pthread_mutex_lock(wm);
    pthread_cond_broadcast(wc);
    pthread_mutex_unlock(wm);
    std::lock_guard lock(t->mu);
    t->wakers--;
    t->wakers_done.notify_all();
  }
  return true;
}

bool task_sleeping(pthread_t thread) {
  std::lock_guard reg(internal::registry_mu());
  auto it = internal::registry().find(thread);
  if (it == internal::registry().end()) return false;
  std::lock_guard lock(it->second->mu);
  return it->second->in_call > 0 && it->second->sleeping;
}

}  // namespace camd::kernel

extern "C" {

struct task_struct *host_current(void) { return self_task(); }

int signal_pending(struct task_struct *p) { return p->pending() ? 1 : 0; }

// Every signal the host sends stands for one the task cannot ignore.
int fatal_signal_pending(struct task_struct *p) { return signal_pending(p); }

}  // extern "C"
