/*
 * Holds times as a signed 64-bit count of nanoseconds and converts them to coarser units.
 */
#ifndef HOST_LINUX_KTIME_H
#define HOST_LINUX_KTIME_H
#include <linux/kernel.h>
#include <sys/time.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef union ktime {
  s64 tv64;
} ktime_t;
struct timespec;
/* Monotonic time. */
ktime_t ktime_get(void);
static inline s64 ktime_to_ns(ktime_t t) { return t.tv64; }
/* Division drops the remainder: 1999 ns gives 1 us. */
static inline s64 ktime_to_us(ktime_t t) { return t.tv64 / 1000; }
static inline s64 ktime_to_ms(ktime_t t) { return t.tv64 / 1000000; }
static inline ktime_t ktime_set(s64 secs, unsigned long nsecs) {
  ktime_t t;
  /* Multiplied in 64 bits: 2 s and 5 ns give 2000000005. */
  t.tv64 = secs * 1000000000LL + (s64)nsecs;
  return t;
}
/* Wall-clock time (the camera's clock, through the device root's offset). */
void do_gettimeofday(struct timeval *tv);
#ifdef __cplusplus
}
#endif
#endif
