/*
 * Gives the operations slots one way to call the bus and to take in values that come with a length
 * instead of a terminator. A slot typically checks or copies its input here, then turns the bus
 * result into its own 1 or 0.
 */
#include "ops_bus.h"

#include <cctype>
#include <cstring>

namespace factory_ops {

bool ops_bus_call(int code, void *arg, const char *name, const char *function, int line) {
  const int ret = SDK_Cmd_Impl(code, arg);
  if (ret >= 0) return true;
  utils_log_print(LOG_LEVEL_ERROR, "[%s][%04d]SDK_Cmd_Impl: %s Error, ERRCODE: %d", function, line, name, ret);
  return false;
}

int ops_text(const char *value, int length, char *out, int size) {
  if (out == nullptr || size < 1) return 0;
  int n = value == nullptr || length < 0 ? 0 : length;
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memcpy(out, value, static_cast<size_t>(n));
  out[n] = '\0';
  return n;
}

bool ops_is_mac12(const char *value, int length) {
  if (value == nullptr || length != 12) return false;
  for (int i = 0; i < 12; i++)
    if (!std::isxdigit(static_cast<unsigned char>(value[i]))) return false;
  return true;
}

}  // namespace factory_ops
