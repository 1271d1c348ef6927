#pragma once
// The process-wide logger. Every line starts with the caller's function name and
// four-digit source line, in square brackets; the LOG_* macros add both.
//
//   LOG_W("hux_ipc_sdk_init  end");
//   -> 2024/03/05 07:08:09.012 !WARN [hux_ipc_sdk_init][0291]hux_ipc_sdk_init  end

#define LOG_LEVEL_ERROR 1
#define LOG_LEVEL_WARN 2
#define LOG_LEVEL_INFO 3
#define LOG_LEVEL_DEBUG 4
#define LOG_LEVEL_TRACE 5

// Receives the path of an upload copy (as the process opens it, that is inside
// the device root on the host) and its size; owns the file from then on. Runs
// on a short-lived thread of its own, "log_func_callback".
typedef void (*log_upload_callback)(const char *path, int size);

// Prints one line: on standard output, coloured, when level <= plevel; also
// into the log file when file writing is on and level <= wlevel. Any level
// other than 2..5 prints as "ERROR". -1 while the logger is not initialised
// (nothing printed), else 0.
int utils_log_print(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Opens the log file (a camera path) for appending. When it cannot be opened
// the logger stays silent, console included. Returns 0.
int utils_log_init(const char *file, int plevel, int wlevel, int wt, int max_size);
// Closes the file; the logger prints nothing afterwards. Returns 0.
int utils_log_uninit();
// Stores the thresholds, the size limit (<= 0: 51200 bytes) and the upload
// callback (NULL clears it). force 1 with a callback rotates the file at once.
// 0, or -1 when the logger is not initialised.
int utils_log_param_set(int plevel, int wlevel, int max_size, int force, log_upload_callback cb);
// Reads the four settings (NULL pointers are skipped). Returns 0.
int utils_log_param_get(int *plevel, int *wlevel, int *max_size, log_upload_callback *cb);
// Stores the two thresholds only. Returns 0.
int utils_log_level_set(int plevel, int wlevel);

#define LOG_AT(level, fmt, ...) \
  utils_log_print((level), "[%s][%04d]" fmt, __FUNCTION__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define LOG_E(fmt, ...) LOG_AT(LOG_LEVEL_ERROR, fmt __VA_OPT__(, ) __VA_ARGS__)
#define LOG_W(fmt, ...) LOG_AT(LOG_LEVEL_WARN, fmt __VA_OPT__(, ) __VA_ARGS__)
#define LOG_I(fmt, ...) LOG_AT(LOG_LEVEL_INFO, fmt __VA_OPT__(, ) __VA_ARGS__)
#define LOG_D(fmt, ...) LOG_AT(LOG_LEVEL_DEBUG, fmt __VA_OPT__(, ) __VA_ARGS__)
#define LOG_T(fmt, ...) LOG_AT(LOG_LEVEL_TRACE, fmt __VA_OPT__(, ) __VA_ARGS__)
