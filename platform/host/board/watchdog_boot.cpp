// Boot step: the board's watchdog.
#include "boot_steps.h"
#include "watchdog_model.h"

namespace camd::board {

void watchdog_boot() { camd::host::host_watchdog_register(); }

}  // namespace camd::board
