#pragma once
// The host board's boot: what the camera's boot has in place before camd
// starts (device models of the board's hardware, kernel modules loaded). On
// the host, board_boot() (board_boot.h, called first by camd's main) runs
// these steps in order inside the camd process.
//
// Adding a step: write its function (void, no arguments; it reports its own
// failures and never ends the boot) in a file of your own, declare it below,
// add one row to kBootSteps in boot_steps.cpp, and your library to this
// folder's DEPS. A step runs once per process.
#include <span>

namespace camd::board {

struct BootStep {
  const char *name;
  void (*run)();
};

// The steps, in boot order.
std::span<const BootStep> boot_steps();
// Runs every step once, in order (later calls do nothing).
void run_boot_steps();

// ---- the steps ----------------------------------------------------------
// Registers the watchdog model for "/dev/watchdog".
void watchdog_boot();
// Puts the RF transceiver chip (with its radio and air link, settings from the
// device root's air.conf) behind the SSI controller and loads the vantrx
// module: its platform device, driver and probe, so that its nodes and
// /proc/vantrx/info exist.
void vantrx_boot();
// Registers the auxiliary ADC model for "/dev/jz_adc_aux_0" (light sensor).
void adc_boot();
// Registers the pan/tilt motor model for "/dev/motor".
void motor_boot();

}  // namespace camd::board
