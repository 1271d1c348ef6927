#pragma once
// The board's pan/tilt stepper motor, "/dev/motor", as a device model behind
// the device-node seam. It answers the driver interface of motor_ioctl.h:
//   - MOTOR_MOVE starts a relative move from where the motor stands; a
//     non-zero component replaces that axis's target, a zero one leaves the
//     axis as it goes. Both axes step at the speed in force, in real time;
//     a target past an end of travel stops at that end (0 .. limit).
//   - MOTOR_SPEED sets the speed (1 .. kMotorMaxSpeed; others: -EINVAL); a
//     running move goes on at the new speed.
//   - MOTOR_STOP stops both axes where they stand.
//   - MOTOR_RESET homes both axes to 0 at the speed in force and returns
//     once they are there (or when a stop or a move cuts it short).
//   - MOTOR_GET_STATUS writes x, y and status (1 while moving) and nothing
//     else of the record.
// Speed s moves s x rate steps per second (rate: host_motor_set_rate).
//
// The head keeps its place when camd ends, as the real one does: the model
// writes "x y moving" into kMotorPositionFile of the device root after every
// request, and a model registered in a root that holds that file starts
// there, standing. Someone outside the camd process reads the position there
// (up to date as of camd's last request: the backend polls the state while
// it waits for a move to end).
#include <cstdint>
#include <vector>

#include "motor_ioctl.h"

namespace camd::host {

inline constexpr const char *kMotorPositionFile = "/var/lib/hostmotor/position";
inline constexpr int32_t kMotorMaxSpeed = MOTOR_SPEED_MAX;
// Speed in force until the first MOTOR_SPEED.
inline constexpr int32_t kMotorDefaultSpeed = 200;
// Ends of travel until a test sets others (the default settings' totals).
inline constexpr int32_t kMotorDefaultXLimit = 1564;
inline constexpr int32_t kMotorDefaultYLimit = 266;
// Steps per second per unit of speed until a test sets another.
inline constexpr double kMotorDefaultRate = 5.0;

struct HostMotorState {
  int32_t x, y;                // where the motor stands now
  int32_t target_x, target_y;  // where the running move ends
  bool moving;
  int32_t speed;  // in force
  int opens;      // descriptors open now
};

// One request as the driver got it (a, b: the argument's words, or 0).
struct HostMotorCall {
  unsigned long request;
  int32_t a, b;
};

// Registers the model (the node appears in the device root's /dev), placed
// where the position file says. 0, also when it is registered already.
int host_motor_register();
void host_motor_unregister();

HostMotorState host_motor_state();
// The requests since the last clear, in order (MOTOR_GET_STATUS left out).
std::vector<HostMotorCall> host_motor_calls();
void host_motor_clear_calls();
// Puts the motor at (x, y), standing.
void host_motor_place(int32_t x, int32_t y);
void host_motor_set_limits(int32_t x_limit, int32_t y_limit);
void host_motor_set_rate(double steps_per_second_per_speed);

}  // namespace camd::host
