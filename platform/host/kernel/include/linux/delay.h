#ifndef HOST_LINUX_DELAY_H
#define HOST_LINUX_DELAY_H
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
/* udelay and mdelay busy-wait on the monotonic clock; msleep sleeps. */
void udelay(unsigned long usecs);
void mdelay(unsigned long msecs);
void msleep(unsigned int msecs);
/* Ends early when a signal comes; returns the milliseconds left. */
unsigned long msleep_interruptible(unsigned int msecs);
#ifdef __cplusplus
}
#endif
#endif
