#pragma once
// The SDK's own log: a function with a tag and the call site, and the option
// word that chooses what decorates each line.
//
// Host stand-in: lines go to standard error as "[IMP][level][tag] text" (the
// function and line are added when the option has IMP_LOG_OP_FUNC_LINE).
// Error and warning lines are always written; info and debug lines only when
// the environment variable CAMD_IMP_LOG is set to 1 (keeps test output short).
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  IMP_LOG_LEVEL_DEBUG = 3,
  IMP_LOG_LEVEL_INFO = 4,
  IMP_LOG_LEVEL_WARN = 5,
  IMP_LOG_LEVEL_ERROR = 6,
};

// Option bits; IMP_LOG_OP_DEFAULT (63) turns every decoration on.
enum {
  IMP_LOG_OP_PID = 1 << 0,
  IMP_LOG_OP_USTIME = 1 << 1,
  IMP_LOG_OP_MODULE = 1 << 2,
  IMP_LOG_OP_FILE = 1 << 3,
  IMP_LOG_OP_FUNC = 1 << 4,
  IMP_LOG_OP_LINE = 1 << 5,
  IMP_LOG_OP_FUNC_LINE = IMP_LOG_OP_FUNC | IMP_LOG_OP_LINE,
  IMP_LOG_OP_DEFAULT = 63,
};

enum { IMP_LOG_OUT_STDOUT = 0, IMP_LOG_OUT_SERVER = 1 };

void imp_log_fun(int level, int option, int out, const char *tag, const char *file, int line,
                 const char *func, const char *fmt, ...) __attribute__((format(printf, 8, 9)));

// Sets and reads the option word that later lines use.
void IMP_Log_Set_Option(int option);
int IMP_Log_Get_Option(void);

#define IMP_LOG_ERR(tag, ...) \
  imp_log_fun(IMP_LOG_LEVEL_ERROR, IMP_Log_Get_Option(), IMP_LOG_OUT_STDOUT, tag, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define IMP_LOG_WARN(tag, ...) \
  imp_log_fun(IMP_LOG_LEVEL_WARN, IMP_Log_Get_Option(), IMP_LOG_OUT_STDOUT, tag, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define IMP_LOG_INFO(tag, ...) \
  imp_log_fun(IMP_LOG_LEVEL_INFO, IMP_Log_Get_Option(), IMP_LOG_OUT_STDOUT, tag, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define IMP_LOG_DBG(tag, ...) \
  imp_log_fun(IMP_LOG_LEVEL_DEBUG, IMP_Log_Get_Option(), IMP_LOG_OUT_STDOUT, tag, __FILE__, __LINE__, __func__, __VA_ARGS__)

#ifdef __cplusplus
}
#endif
