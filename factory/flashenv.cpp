#include "flashenv.h"

#include <cstring>

#include "facture_tool.h"

namespace {
const FlashEnvOps s_factory_tool_ops = {facture_ToolWrite, facture_ToolRead};
}  // namespace

const FlashEnvOps *g_pFlashEnvBack = &s_factory_tool_ops;

int vd_api_flashenv_write(const char *key, const char *value, int, int) {
  const FlashEnvOps *ops = g_pFlashEnvBack;
  if (ops == nullptr || ops->write == nullptr) return -1;
  return ops->write(key, value);
}

int vd_api_flashenv_read(const char *key, char *out, int size, int) {
  const FlashEnvOps *ops = g_pFlashEnvBack;
  if (ops == nullptr || ops->read == nullptr) return -1;
  return ops->read(key, out, size);
}

const char *flashenv_value(const char *key, const char *text) {
  if (key == nullptr || text == nullptr) return nullptr;
  const size_t n = std::strlen(key);
  // The tool's line starts with the key; anything else (nothing at all, an error
  // word, another key) is no value.
  if (n == 0 || std::strncmp(text, key, n) != 0 || text[n] != ':') return nullptr;
  return text + n + 1;
}
