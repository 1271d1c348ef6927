// Settings the board can run with: the pan/tilt speed and steps the motor
// takes, and a time zone of this world. The load of system.json and the
// setting commands share these bounds, so a value a command refuses is also
// one that a file cannot bring in.
#include <iterator>

#include "motor_ioctl.h"
#include "system_param.h"
#include "utils_log.h"

namespace {

struct PtzBound {
  const char *name;
  uint32_t SystemPtzParam::*field;
  uint32_t max;  // the least is 0 (a speed of 0 keeps the motor's own)
};

constexpr PtzBound kPtzBounds[] = {
    {"speed", &SystemPtzParam::speed, MOTOR_SPEED_MAX},
    {"h_total_step", &SystemPtzParam::h_total_step, MOTOR_TRAVEL_MAX},
    {"v_total_step", &SystemPtzParam::v_total_step, MOTOR_TRAVEL_MAX},
    {"h_each_step", &SystemPtzParam::h_each_step, MOTOR_TRAVEL_MAX},
    {"v_each_step", &SystemPtzParam::v_each_step, MOTOR_TRAVEL_MAX},
};

}  // namespace

bool system_ptz_param_ok(const SystemPtzParam &ptz) {
  for (const PtzBound &b : kPtzBounds) {
    if (ptz.*b.field > b.max) return false;
  }
  return true;
}

bool system_param_bound(SystemParam *p) {
  bool changed = false;
  const SystemPtzParam defaults = system_param_ptz_default();
  for (const PtzBound &b : kPtzBounds) {
    uint32_t &v = p->ptz.*b.field;
    if (v <= b.max) continue;
    LOG_W("ptz %s %d out of 0..%u, %u taken", b.name, static_cast<int32_t>(v), b.max, defaults.*b.field);
    v = defaults.*b.field;
    changed = true;
  }
  if (!system_zone_ok(p->time.zone)) {
    LOG_W("time zone %d out of %d..%d, 0 taken", p->time.zone, SYSTEM_ZONE_MIN, SYSTEM_ZONE_MAX);
    p->time.zone = 0;
    changed = true;
  }
  return changed;
}
