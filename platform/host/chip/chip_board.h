#pragma once
// The transceiver chip as wired on the camera board: behind the SSI1
// controller, with its reset line on GPIO 54, its interrupt line on GPIO 52
// and its chip select (fs) on GPIO 62 of the host kernel. Creating a ChipBoard
// puts the hardware in place for the vantrx driver; it must outlive the driver
// (remove the module first).
#include "chip_model.h"
#include "ssi_controller.h"

namespace camd::chip {

class ChipBoard : private SpiDevice {
 public:
  static constexpr unsigned kResetGpio = 54;
  static constexpr unsigned kIrqGpio = 52;
  static constexpr unsigned kFsGpio = 62;

  // radio: the chip's radio half (nullptr: none); it must outlive the board.
  explicit ChipBoard(ChipRadio *radio = nullptr);
  ~ChipBoard() override;
  ChipBoard(const ChipBoard &) = delete;
  ChipBoard &operator=(const ChipBoard &) = delete;

  ChipModel &chip() { return chip_; }
  SsiController &ssi() { return ssi_; }

 private:
  uint8_t exchange(uint8_t mosi) override { return chip_.exchange(mosi); }

  ChipModel chip_;
  SsiController ssi_;
};

}  // namespace camd::chip
