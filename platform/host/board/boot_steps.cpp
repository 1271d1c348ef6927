// The list of boot steps and the boot itself.
#include "boot_steps.h"

#include <mutex>

#include "board_boot.h"

namespace camd::board {

namespace {
constexpr BootStep kBootSteps[] = {
    {"watchdog", watchdog_boot},
    {"vantrx", vantrx_boot},
    {"adc", adc_boot},
    {"motor", motor_boot},
};
}  // namespace

std::span<const BootStep> boot_steps() { return kBootSteps; }

void run_boot_steps() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const BootStep &step : kBootSteps) step.run();
  });
}

}  // namespace camd::board

void board_boot() { camd::board::run_boot_steps(); }
