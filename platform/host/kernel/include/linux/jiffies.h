#ifndef HOST_LINUX_JIFFIES_H
#define HOST_LINUX_JIFFIES_H
/* The host runs the tick at 1000 Hz: one jiffy is one millisecond of the
 * monotonic clock. */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
#define HZ 1000
unsigned long host_jiffies(void);
#define jiffies (host_jiffies())
static inline unsigned long msecs_to_jiffies(unsigned int m) { return m; }
static inline unsigned long usecs_to_jiffies(unsigned int u) { return (u + 999) / 1000; }
static inline unsigned int jiffies_to_msecs(unsigned long j) { return (unsigned int)j; }
#define time_after(a, b) ((long)((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)
#ifdef __cplusplus
}
#endif
#endif
