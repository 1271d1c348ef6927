#pragma once
// The system module on the SDK command bus (base 0x100): device identity,
// abilities, logger set-up, signal handling and the sub-services (NTP, button,
// IR-cut, pan/tilt, watchdog, TF card, PIR, CPU and memory, firmware staging).
// Other modules reach it only through SDK_Cmd_Impl with the codes of
// system_cmd.h.
#include "system_cmd.h"

// Registers the 39 rows 0x100..0x126 with system_cmd_impl; 0.
int system_cmd_register();
// The module's single bus handler.
int system_cmd_impl(int code, void *argument);
