// What the board has in place before camd starts, on the host: the device
// models of its hardware. Each piece of hardware has its own step here.
#include "adc_model.h"
#include "module_entries.h"
#include "watchdog_model.h"

void host_board_boot() {
  camd::host::host_watchdog_register();
  camd::host::host_adc_register();
}
