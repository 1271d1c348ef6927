#pragma once
// State of the motor backend shared by its source files, and the motor
// requests they all use.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "motor_ioctl.h"
#include "ptz_handle.h"

struct PtzGpioState {
  std::atomic<int> fd{-1};
  std::atomic<int> h{0};  // last computed position
  std::atomic<int> v{0};
  std::atomic<int> status{0};  // last motor status word
  SystemPtzParam *info = nullptr;
  PtzParamSaveCallback save = nullptr;
  std::atomic<bool> h_scan{false};
  std::atomic<bool> v_scan{false};
  std::mutex scan_mu;  // a scan's next sweep against the stop
  std::atomic<int> scans_running{0};

  // Tracking (detector threads).
  std::mutex track_mu;
  bool capture_lost = false;
  bool iflast_stop = false;  // the last tracking request stopped the motor
  MotorMessage track_msg{};  // its `speed` word: the speed chosen last
};

PtzGpioState &ptz_gpio_state();

// A setting of the ptz section as a step count (0 .. INT32_MAX).
int ptz_steps(uint32_t setting);

// The motor requests: -1 when the device is not open (the driver's own
// results are not looked at).
int ptz_motor_ioctl(unsigned long request, void *arg);
int ptz_motor_status(MotorMessage *out);
int ptz_motor_move(int x_steps, int y_steps);
// Sends the speed when it is one (above 0); an unset speed keeps the motor's.
int ptz_motor_speed(int speed);

// Keeps (h, v) as the position, copies it into the ptz section and, when
// save, hands the section to the position-save callback.
void ptz_gpio_position(int h, int v, bool save);
