#ifndef HOST_LINUX_WORKQUEUE_H
#define HOST_LINUX_WORKQUEUE_H
/* Work items and single-threaded workqueues: each queue runs its items one at
 * a time, in queueing order, on a thread of its own. */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);
struct work_struct {
  work_func_t func;
  int pending;
  struct work_struct *host_next;
};
struct workqueue_struct;
#define INIT_WORK(w, f)    \
  do {                     \
    (w)->func = (f);       \
    (w)->pending = 0;      \
    (w)->host_next = NULL; \
  } while (0)
#define WQ_UNBOUND (1 << 1)
#define WQ_MEM_RECLAIM (1 << 3)
struct workqueue_struct *alloc_workqueue(const char *name, unsigned int flags, int max_active);
#define create_singlethread_workqueue(name) alloc_workqueue((name), WQ_UNBOUND | WQ_MEM_RECLAIM, 1)
/* Returns false when the work was already pending. */
bool queue_work(struct workqueue_struct *wq, struct work_struct *work);
void flush_workqueue(struct workqueue_struct *wq);
/* Finishes the pending work, then ends the queue's thread. */
void destroy_workqueue(struct workqueue_struct *wq);
#ifdef __cplusplus
}
#endif
#endif
