#ifndef HOST_LINUX_JIFFIES_H
#define HOST_LINUX_JIFFIES_H
/* The host runs the tick at 1000 Hz: one jiffy is one millisecond of the
 * monotonic clock. As in 3.10, msecs_to_jiffies of a value that is negative
 * as an int gives MAX_JIFFY_OFFSET, the kernel's "for ever". */
#include <linux/kernel.h>
#ifdef __cplusplus
extern "C" {
#endif
#define HZ 1000
unsigned long host_jiffies(void);
#define jiffies (host_jiffies())
#define MAX_JIFFY_OFFSET ((LONG_MAX >> 1) - 1)
static inline unsigned long msecs_to_jiffies(const unsigned int m) {
  if ((int)m < 0) return MAX_JIFFY_OFFSET;
  return m;
}
static inline unsigned long usecs_to_jiffies(const unsigned int u) { return (u + 999) / 1000; }
static inline unsigned int jiffies_to_msecs(unsigned long j) { return (unsigned int)j; }
#define time_after(a, b) ((long)((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)
#ifdef __cplusplus
}
#endif
#endif
