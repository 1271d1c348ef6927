// Stand-in until the network module is built: its life-cycle commands succeed and
// do nothing.
#include "module_entries.h"
#include "pending_module.h"

int network_cmd_register() { return pending_module_register(SDK_CMD_NETWORK_BASE); }
