#include "facture_tool.h"

#include "prog_run.h"

namespace {

// A camera path: the runner maps it into the device root.
constexpr const char *kFactoryTool = "/opt/ipnc/VD_Factory_Tools";
// What a write collects of the tool's output before throwing it away.
constexpr int kWriteOutputBytes = 64;

}  // namespace

int facture_ToolWrite(const char *key, const char *value) {
  if (key == nullptr || value == nullptr) return 0;
  char discard[kWriteOutputBytes] = {};
  camd::prog_run_ex({kFactoryTool, key, value}, discard, sizeof discard);
  return 0;
}

int facture_ToolRead(const char *key, char *out, int size) {
  if (key == nullptr || out == nullptr || size < 1) return -1;
  return camd::prog_run_ex({kFactoryTool, key}, out, size);
}
