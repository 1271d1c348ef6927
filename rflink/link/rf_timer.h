#pragma once
// The link thread's timers: non-blocking monotonic timerfds. Arming sets the
// first expiry and the interval to the same period; disarming sets both to 0.
#include <cstdint>

inline constexpr uint32_t kRfRecoverPeriodMs = 5000;
inline constexpr uint32_t kRfReinitPeriodMs = 1800 * 1000;

// Descriptor, or -1 after the standard-error report.
int create_timer();
void rf_timer_arm(int fd, uint32_t ms);
void rf_timer_disarm(int fd);
// Reads the expiry count: false when there was none (EAGAIN); other failures
// are reported under func and count as an expiry.
bool rf_timer_expired(int fd, const char *func);
