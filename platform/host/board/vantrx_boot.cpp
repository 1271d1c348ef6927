// Boot step: the RF transceiver chip and its driver module.
#include <cstdio>
#include <cstring>

#include "air_settings.h"
#include "boot_steps.h"
#include "chip_board.h"
#include "host_kernel.h"
#include "radio.h"
#include "vantrx_module.h"

namespace camd::board {

void vantrx_boot() {
  // The hardware stays for the life of the process, as on the board.
  static auto *radio = new radio::Radio(air::load_air_config());
  static auto *chip = new chip::ChipBoard(radio);
  (void)chip;
  int rc = kernel::insmod("vantrx", kmod_vantrx_init, kmod_vantrx_exit);
  if (rc != 0) std::fprintf(stderr, "insmod vantrx: %s\n", std::strerror(-rc));
}

}  // namespace camd::board
