#ifndef HOST_LINUX_SEMAPHORE_H
#define HOST_LINUX_SEMAPHORE_H
/* Counting semaphores. down_interruptible and down_killable return -EINTR
 * when a signal is pending for the calling task (linux/sched.h), down_timeout
 * -ETIME when the time is up; down and down_timeout sleep through signals. */
#include <linux/kernel.h>
#include <pthread.h>
#ifdef __cplusplus
extern "C" {
#endif
struct semaphore {
  pthread_mutex_t lock;
  pthread_cond_t wait;
  unsigned int count;
};
void sema_init(struct semaphore *sem, int val);
void down(struct semaphore *sem);
int down_interruptible(struct semaphore *sem);
int down_killable(struct semaphore *sem);
int down_trylock(struct semaphore *sem); /* 0 when taken, 1 when not */
int down_timeout(struct semaphore *sem, long jiffies_timeout);
void up(struct semaphore *sem);
#ifdef __cplusplus
}
#endif
#endif
