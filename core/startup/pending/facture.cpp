// Stand-in until the facture module is built: its life-cycle commands succeed and
// do nothing.
#include "module_entries.h"
#include "pending_module.h"

int facture_cmd_register() { return pending_module_register(SDK_CMD_FACTURE_BASE); }
