// camd: the camera application. Takes no arguments and, once started, never
// returns; the process ends by a reboot or a signal.
#include <unistd.h>

#include "board_boot.h"
#include "camd_main.h"

int main() {
  board_boot();
  if (camd_start() < 0) return -1;
  for (;;) sleep(5);
}
