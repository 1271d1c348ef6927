// camd: the camera application. Takes no arguments and, once started, never
// returns; the process ends by a reboot or a signal.
#include <unistd.h>

#include <cstdio>

#include "board_boot.h"
#include "camd_main.h"

int main() {
  board_boot();
  if (camd_start() < 0) {
    // The steps that did run may have left threads running: end without the
    // static destructors, which would free what those threads still use.
    std::fflush(nullptr);
    _exit(255);
  }
  for (;;) sleep(5);
}
