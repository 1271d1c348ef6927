#ifndef HOST_LINUX_POLL_H
#define HOST_LINUX_POLL_H
#include <linux/kernel.h>
#include <linux/wait.h>
#include <poll.h>
#ifdef __cplusplus
extern "C" {
#endif
struct file;
typedef struct poll_table_struct {
  void (*qproc)(struct file *file, wait_queue_head_t *q, struct poll_table_struct *pt);
} poll_table;
static inline void poll_wait(struct file *filp, wait_queue_head_t *q, poll_table *p) {
  if (p && p->qproc && q) p->qproc(filp, q, p);
}
#ifdef __cplusplus
}
#endif
#endif
