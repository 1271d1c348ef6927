#ifndef HOST_LINUX_TIMER_H
#define HOST_LINUX_TIMER_H
/* Kernel timers (3.10 style: function with an unsigned long argument). The
 * callbacks run on the host's timer thread with interrupts off. */
#include <linux/jiffies.h>
#ifdef __cplusplus
extern "C" {
#endif
struct timer_list {
  unsigned long expires;
  void (*function)(unsigned long data);
  unsigned long data;
  int host_pending;
  unsigned long host_seq;
};
void init_timer(struct timer_list *timer);
#define setup_timer(t, fn, d)   \
  do {                          \
    init_timer(t);              \
    (t)->function = (fn);       \
    (t)->data = (unsigned long)(d); \
  } while (0)
void add_timer(struct timer_list *timer);
int mod_timer(struct timer_list *timer, unsigned long expires);
int del_timer(struct timer_list *timer);
/* As del_timer, and waits for a running callback to end. */
int del_timer_sync(struct timer_list *timer);
int timer_pending(const struct timer_list *timer);
#ifdef __cplusplus
}
#endif
#endif
