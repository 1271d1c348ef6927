// Boot step: the pan/tilt motor.
#include "boot_steps.h"
#include "motor_model.h"

namespace camd::board {

void motor_boot() { camd::host::host_motor_register(); }

}  // namespace camd::board
