#include "facture_tool.h"

#include <chrono>

#include "prog_run.h"

namespace {

// A camera path: the runner maps it into the device root.
constexpr const char *kFactoryTool = "/opt/ipnc/VD_Factory_Tools";
// What a write collects of the tool's output before throwing it away.
constexpr int kWriteOutputBytes = 64;
// The tool answers at once; one that takes longer is hung and must not hold up
// its caller (the start-up reads the environment before the watchdog is armed).
constexpr camd::prog_limit kToolLimit = std::chrono::seconds(3);

// Cuts text at its first byte that is not printable ASCII: what the tool
// prints is stored in the parameter files, which every reader must be able
// to parse.
int keep_printable(char *text) {
  int n = 0;
  while (text[n] >= 0x20 && text[n] <= 0x7E) ++n;
  text[n] = '\0';
  return n;
}

}  // namespace

int facture_ToolWrite(const char *key, const char *value) {
  if (key == nullptr || value == nullptr) return 0;
  char discard[kWriteOutputBytes] = {};
  camd::prog_run_ex({kFactoryTool, key, value}, discard, sizeof discard, kToolLimit);
  return 0;
}

int facture_ToolRead(const char *key, char *out, int size) {
  if (key == nullptr || out == nullptr || size < 1) return -1;
  if (camd::prog_run_ex({kFactoryTool, key}, out, size, kToolLimit) < 0) return -1;
  return keep_printable(out);
}
