// The SDK log: lines to standard error (see imp_log.h).
#include <imp/imp_log.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Formats a message into one line on standard error, with its level, its tag and, on request, the
// calling function and line number. Messages below warning level are dropped unless an environment
// variable turns them on, which is looked up again for each such message. The stored option is
// atomic, so threads may set and read it freely, but printing goes by the option passed in.
std::atomic<int> g_option{IMP_LOG_OP_DEFAULT};

const char *level_name(int level) {
  switch (level) {
    case IMP_LOG_LEVEL_DEBUG: return "DEBUG";
    case IMP_LOG_LEVEL_INFO: return "INFO";
    case IMP_LOG_LEVEL_WARN: return "WARN";
    default: return "ERROR";
  }
}

bool verbose() {
  const char *v = std::getenv("CAMD_IMP_LOG");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

extern "C" void IMP_Log_Set_Option(int option) { g_option = option; }

extern "C" int IMP_Log_Get_Option(void) { return g_option; }

extern "C" void imp_log_fun(int level, int option, int out, const char *tag, const char *file, int line,
                            const char *func, const char *fmt, ...) {
  if (level < IMP_LOG_LEVEL_WARN && !verbose()) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // Trailing newlines go because the output adds its own; text beyond 1023 characters was already
  // cut.
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
  char where[160] = "";
  if ((option & IMP_LOG_OP_FUNC_LINE) == IMP_LOG_OP_FUNC_LINE && func != nullptr)
    std::snprintf(where, sizeof where, "%s(%d): ", func, line);
  std::fprintf(stderr, "[IMP][%s][%s] %s%s\n", level_name(level), tag ? tag : "", where, text);
}
