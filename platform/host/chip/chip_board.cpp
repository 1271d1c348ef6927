// Wiring of the transceiver chip to the host kernel's SSI window and GPIO lines.
#include "chip_board.h"

#include "host_kernel.h"

namespace camd::chip {

ChipBoard::ChipBoard(ChipRadio *radio) : ssi_(*this) {
  chip_.set_radio(radio);
  chip_.set_reset(kernel::gpio_level(kResetGpio) == 0);
  kernel::gpio_on_output(kResetGpio, [this](int level) { chip_.set_reset(level == 0); });
  kernel::gpio_on_output(kFsGpio, [this](int level) { chip_.select(level == 0); });
  // The radio moves the line under its locks; the interrupt is taken on the
  // same thread once it has let them go.
  chip_.on_interrupt([](bool active) { kernel::gpio_drive_latched(kIrqGpio, active ? 0 : 1); },
                     [] { kernel::irq_take_owed(); });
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
