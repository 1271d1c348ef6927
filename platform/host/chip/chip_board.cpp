// Wiring of the transceiver chip to the host kernel's SSI window and GPIO lines.
#include "chip_board.h"

#include "host_kernel.h"

namespace camd::chip {

ChipBoard::ChipBoard(ChipRadio *radio) : ssi_(*this) {
  chip_.set_radio(radio);
  chip_.set_reset(kernel::gpio_level(kResetGpio) == 0);
  kernel::gpio_on_output(kResetGpio, [this](int level) { chip_.set_reset(level == 0); });
  kernel::gpio_on_output(kFsGpio, [this](int level) { chip_.select(level == 0); });
  chip_.on_interrupt([](bool active) { kernel::gpio_drive(kIrqGpio, active ? 0 : 1); });
  ssi_.attach();
}

ChipBoard::~ChipBoard() {
  ssi_.detach();
  kernel::gpio_remove_listeners(kFsGpio);
  kernel::gpio_remove_listeners(kResetGpio);
  chip_.on_interrupt(nullptr);
  chip_.set_radio(nullptr);
}

}  // namespace camd::chip
