/*
 * Lets a thread sleep until a condition holds, using a generation number kept in each queue head.
 * A waiter reads the generation, tests its condition and then sleeps against the generation it
 * read, so a wake-up between test and sleep is not lost. Code that makes a condition true must
 * therefore change the state first and call a wake_up macro afterwards. The condition is evaluated
 * again on each pass of the loop, so it must tolerate being repeated.
 */
#ifndef HOST_LINUX_WAIT_H
#define HOST_LINUX_WAIT_H
/* Wait queues. Sleepers re-test their condition after every wake-up; poll
 * entries (from poll_wait) are told on every wake-up too. */
#include <linux/kernel.h>
#include <pthread.h>
#ifdef __cplusplus
extern "C" {
#endif
/* A list node whose callback receives the node itself, so an owner can embed it in a larger object
   and get back to that object from the pointer. */
struct host_poll_entry {
  struct host_poll_entry *next;
  void (*wake)(struct host_poll_entry *entry);
};
typedef struct __wait_queue_head {
  pthread_mutex_t lock;
  pthread_cond_t wait;
  struct host_poll_entry *polls;
  unsigned long generation;
} wait_queue_head_t;

void init_waitqueue_head(wait_queue_head_t *q);
void __wake_up(wait_queue_head_t *q);
/* All four forms make the same call, so none wakes just one sleeper or just the interruptible
   ones. A sleeper whose condition is still false goes back to sleep. */
#define wake_up(q) __wake_up(q)
#define wake_up_interruptible(q) __wake_up(q)
#define wake_up_all(q) __wake_up(q)
#define wake_up_interruptible_all(q) __wake_up(q)

/* Helpers of the wait_event macros: sleep until the generation moves on or
 * timeout_ms passes (-1: no limit). The interruptible sleep also ends when a
 * signal is pending for the calling task and then returns non-zero. */
unsigned long host_wait_generation(wait_queue_head_t *q);
/* seen must be the generation read before the condition was tested. */
void host_wait_sleep(wait_queue_head_t *q, unsigned long seen, long timeout_ms);
int host_wait_sleep_interruptible(wait_queue_head_t *q, unsigned long seen, long timeout_ms);

/* The generation is read before the condition. In the other order, a wake-up landing between the
   two would already be part of the value read, and the sleep would wait for a further one that may
   not come. */
#define wait_event(wq, condition)                            \
  do {                                                       \
    for (;;) {                                               \
      unsigned long __gen = host_wait_generation(&(wq));     \
      if (condition) break;                                  \
      host_wait_sleep(&(wq), __gen, -1);                     \
    }                                                        \
  } while (0)
/* 0 when the condition came true, -ERESTARTSYS when a signal came first. */
#define wait_event_interruptible(wq, condition)                      \
  ({                                                                 \
    int __ret = 0;                                                   \
    for (;;) {                                                       \
      unsigned long __gen = host_wait_generation(&(wq));             \
      if (condition) break;                                          \
      if (host_wait_sleep_interruptible(&(wq), __gen, -1) != 0) {    \
        __ret = -ERESTARTSYS;                                        \
        break;                                                       \
      }                                                              \
    }                                                                \
    __ret;                                                           \
  })
/* The jiffies left (at least 1) when the condition came true, else 0;
 * the interruptible form returns -ERESTARTSYS when a signal came first. */
#define host_wait_event_timeout(wq, condition, timeout, intr)            \
  ({                                                                     \
    unsigned long __end = host_jiffies() + (unsigned long)(timeout);     \
    long __left = 1;                                                     \
    for (;;) {                                                           \
      unsigned long __gen = host_wait_generation(&(wq));                 \
      long __rem = (long)(__end - host_jiffies());                       \
      if (condition) {                                                   \
        __left = __rem > 0 ? __rem : 1;                                  \
        break;                                                           \
      }                                                                  \
      if (__rem <= 0) {                                                  \
        __left = 0;                                                      \
        break;                                                           \
      }                                                                  \
      if (intr) {                                                        \
        if (host_wait_sleep_interruptible(&(wq), __gen, __rem) != 0) {   \
          __left = -ERESTARTSYS;                                         \
          break;                                                         \
        }                                                                \
      } else {                                                           \
        host_wait_sleep(&(wq), __gen, __rem);                            \
      }                                                                  \
    }                                                                    \
    __left;                                                              \
  })
/* The deadline is fixed once, so early wake-ups do not extend the wait: with a timeout of 50 and a
   fruitless wake-up after 20 ms, the next sleep gets 30. The remainder serves directly as
   milliseconds because a jiffy is one. The condition is tested before the time, so one found true
   at the deadline gives 1, not 0. */
#define wait_event_timeout(wq, condition, timeout) host_wait_event_timeout(wq, condition, timeout, 0)
/* A condition that is already true wins over a pending signal, since the signal is looked at only
   by the sleep. */
#define wait_event_interruptible_timeout(wq, condition, timeout) host_wait_event_timeout(wq, condition, timeout, 1)
unsigned long host_jiffies(void);
#ifdef __cplusplus
}
#endif
#endif
