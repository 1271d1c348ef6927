// camd: the camera application. Takes no arguments and, once started, never
// returns; the process ends by a reboot or a signal.
#include <unistd.h>

#include "camd_main.h"
#include "device_root.h"
#include "module_entries.h"

int main() {
  if (camd::on_host()) host_board_boot();
  if (camd_start() < 0) return -1;
  for (;;) sleep(5);
}
