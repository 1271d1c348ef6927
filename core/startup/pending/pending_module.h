#pragma once
// A module that is not built yet still answers its four life-cycle commands
// (INIT, UNINIT, START, STOP) with success and does nothing, so the bring-up
// goes on to the modules that exist. Its other codes stay unknown.
#include "sdk_cmd.h"

inline int pending_module_lifecycle(int, void *) { return 0; }

inline int pending_module_register(int base) {
  for (int sub = SDK_CMD_SUB_INIT; sub <= SDK_CMD_SUB_STOP; sub++)
    sdk_cmd_register(base + sub, pending_module_lifecycle, 1);
  return 0;
}
