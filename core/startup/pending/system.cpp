// Stand-in until the system module is built: its life-cycle commands succeed and
// do nothing.
#include "module_entries.h"
#include "pending_module.h"

int system_cmd_register() { return pending_module_register(SDK_CMD_SYSTEM_BASE); }
