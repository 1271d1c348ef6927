#ifndef HOST_LINUX_SCHED_H
#define HOST_LINUX_SCHED_H
/* Tasks and signals as a driver sees them. On the host a task is the user
 * thread in a system call; a signal sent to it (host_kernel.h) is pending
 * until that call returns, and it ends the task's interruptible sleeps. */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
struct task_struct;
struct task_struct *host_current(void);
#define current host_current()
int signal_pending(struct task_struct *p);
int fatal_signal_pending(struct task_struct *p);
#ifdef __cplusplus
}
#endif
#endif
