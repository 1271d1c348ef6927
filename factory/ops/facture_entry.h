#pragma once
// What the operations table needs of the facture module: its parameter read
// (for the identity pattern) and the restart callback that slot 40 runs.
// facture_entry_pending.cpp stands in for them until the module is linked.
#include "sdk_cmd.h"

typedef int (*FactureRestartCb)(void *argument);

inline constexpr int SDK_CMD_FACTURE_PARAM_GET = SDK_CMD_FACTURE_BASE + 5;  // 0x485

// Argument of SDK_CMD_FACTURE_PARAM_GET (out).
struct FactureParam {
  int enable;
  char uid_sscanf_param[16];
  FactureRestartCb restart_cb;
};

// Calls the stored restart callback with argument; 0.
int facture_handle_restart_callback(void *argument);
