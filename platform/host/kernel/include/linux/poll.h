/*
 * Connects a driver's poll method to the caller's wait queue registration.
 */
#ifndef HOST_LINUX_POLL_H
#define HOST_LINUX_POLL_H
#include <linux/kernel.h>
#include <linux/wait.h>
#include <poll.h>
#ifdef __cplusplus
extern "C" {
#endif
struct file;
struct poll_table_struct;
typedef void (*poll_queue_proc)(struct file *, wait_queue_head_t *, struct poll_table_struct *);
typedef struct poll_table_struct {
  poll_queue_proc _qproc;
  unsigned long _key;
} poll_table;
/* Does not sleep itself; a null table or one without a callback registers nothing. */
static inline void poll_wait(struct file *filp, wait_queue_head_t *wait_address, poll_table *p) {
  if (p && p->_qproc && wait_address) p->_qproc(filp, wait_address, p);
}
#ifdef __cplusplus
}
#endif
#endif
