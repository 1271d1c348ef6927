#pragma once
// The RF link library's own logging and clock. The library never goes through
// the application logger: its lines go to standard output as the function's
// name, "(): " and the message, and failing system calls are reported on
// standard error as "<function>() <call>: <system error text>".
//
// Two kinds of output are used throughout the library:
//   rf_log(__func__, ...)  a log line of a function (prefixed with its name);
//   rf_print(...)          plain console output of the chip set-up (register
//                          values, calibration results, the frequency table).
#include <cstdint>

// "<func>(): " followed by the printf-style message, on standard output.
void rf_log(const char *func, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The printf-style message as it is, on standard output.
void rf_print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// "<func>() <call>: <strerror(err)>\n" on standard error.
void rf_syserr(const char *func, const char *call, int err);

// The library's time base: CLOCK_MONOTONIC in microseconds.
uint64_t rf_now_us();
// Sleeps for ms milliseconds (restarted after signals).
void rf_sleep_ms(uint32_t ms);
