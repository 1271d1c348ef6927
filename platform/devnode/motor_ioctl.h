#pragma once
// The user interface of the board's pan/tilt stepper driver, "/dev/motor"
// (opened read-only). Requests are plain numbers; every argument is a
// fixed-size little-endian record.
//
//   MOTOR_STOP        no argument            stop both axes at once
//   MOTOR_RESET       MotorResetData (zero)  home both axes (returns once there)
//   MOTOR_MOVE        MotorSteps             relative move: +x right, +y up
//   MOTOR_GET_STATUS  MotorMessage (out)     position and state
//   MOTOR_SPEED       int32_t                speed of the following moves
#include <stddef.h>
#include <stdint.h>

#define MOTOR_NODE "/dev/motor"

// What the driver takes: MOTOR_SPEED from 1 to MOTOR_SPEED_MAX (others are
// refused), and an axis of at most MOTOR_TRAVEL_MAX steps from end to end.
#define MOTOR_SPEED_MAX 1000
#define MOTOR_TRAVEL_MAX 65535

enum : unsigned long {
  MOTOR_STOP = 1,
  MOTOR_RESET = 2,
  MOTOR_MOVE = 3,
  MOTOR_GET_STATUS = 4,
  MOTOR_SPEED = 5,
};

struct MotorResetData {
  int32_t word[4];  // all 0
};

struct MotorSteps {
  int32_t x_steps;
  int32_t y_steps;
};

// The driver writes x, y and status only; the words after them are the
// caller's. The pan/tilt tracking step keeps the speed it chose last in
// `speed`, so a status read into its buffer leaves that word as it was.
struct MotorMessage {
  int32_t x;       // horizontal position in steps
  int32_t y;       // vertical position in steps
  int32_t status;  // non-zero while a move runs
  int32_t reserved[3];
  int32_t speed;
  int32_t reserved2;
};

#ifdef __cplusplus
static_assert(sizeof(MotorResetData) == 16);
static_assert(sizeof(MotorSteps) == 8);
static_assert(sizeof(MotorMessage) == 32);
static_assert(offsetof(MotorMessage, status) == 8);
static_assert(offsetof(MotorMessage, speed) == 24);
#endif
