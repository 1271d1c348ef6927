// Placeholder until the watchdog service is built: the watchdog is never armed.
#include "watchdog_handle.h"

int watchdog_handle_init(int) { return 0; }
int watchdog_handle_start() { return 0; }
int watchdog_handle_stop() { return 0; }
int watchdog_handle_force_stop() { return 0; }
