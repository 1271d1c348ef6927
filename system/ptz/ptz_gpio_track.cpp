// Tracking moves of the motor backend, on the detectors' threads.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "ptz_gpio.h"
#include "ptz_gpio_state.h"
#include "ptz_mirror.h"
#include "utils_log.h"

namespace {

constexpr int kSlow = 100;  // the speed of a stopped follow

// Steps are 64-bit: twice an each-step does not fit an int for every setting.
struct Step {
  int64_t x = 0;
  int64_t y = 0;
  int speed = 0;
};

// Track mode 1, motion follow: speed and x steps from dx with hysteresis on
// the speed in force (starting from a stop needs a larger offset than going
// on). speed stays as chosen also when the request stops. false: nothing at
// all to do (the latch of a lost capture is waiting for the motor to stand).
bool follow_step(PtzGpioState &s, const MotorMessage &m, int dx, int tracking, int capture_lost, Step *out) {
  const int a = std::abs(dx);
  Step st;
  st.speed = m.speed;
  bool moving = false;
  if (tracking != 0) {
    if (m.speed == kSlow) {
      if (a >= 100) {
        st.speed = 650, moving = true;
      } else if (a >= 80) {
        st.speed = 500, moving = true;
      }
    } else if (a >= 60) {
      st.speed = 600, moving = true;
    } else if (a >= 40) {
      st.speed = 350, moving = true;
    } else if (a >= 20) {
      st.speed = 200, moving = true;
    } else {
      st.speed = kSlow;
    }
  } else if (capture_lost != 0) {
    s.capture_lost = true;
    st.speed = 650;
    moving = a > 80;
  } else if (s.capture_lost) {
    if (m.status == 0) s.capture_lost = false;
    return false;
  } else {
    st.speed = kSlow;
  }
  if (moving) st.x = std::clamp(dx / 2, -100, 100);
  *out = st;
  return true;
}

// Track mode 0, grid: fixed steps by the cell of a 640 x 360 picture.
Step grid_step(const SystemPtzParam &info, int dx, int dy) {
  const int64_t he = info.h_each_step;
  const int64_t ve = info.v_each_step;
  Step st;
  if (info.tracke_direction & 1u) {
    if (dx >= 1 && dx <= 125)
      st.x = -2 * he;
    else if (dx >= 126 && dx <= 255)
      st.x = -he;
    else if (dx >= 386 && dx <= 515)
      st.x = he;
    else if (dx >= 516 && dx <= 640)
      st.x = 2 * he;
  }
  if (info.tracke_direction & 2u) {
    if (dy >= 1 && dy <= 72)
      st.y = 2 * ve;
    else if (dy >= 73 && dy <= 144)
      st.y = ve;
    else if (dy >= 217 && dy <= 288)
      st.y = -ve;
    else if (dy >= 289 && dy <= 360)
      st.y = -2 * ve;
  }
  const int a = std::abs(dx);
  st.speed = a < 20 ? 100 : a < 40 ? 200 : a < 60 ? 300 : 500;
  return st;
}

// Mirror compensation, the move clamped to the travel, the position kept
// unsaved.
void track_move(PtzGpioState &s, const MotorMessage &m, Step st, int mirror) {
  if (mirror == 3 || mirror == 1) st.x = -st.x;
  if (mirror == 3 || mirror == 2) st.y = -st.y;
  const int h = static_cast<int>(std::clamp<int64_t>(m.x + st.x, 0, ptz_steps(s.info->h_total_step)));
  const int v = static_cast<int>(std::clamp<int64_t>(m.y + st.y, 0, ptz_steps(s.info->v_total_step)));
  ptz_motor_speed(st.speed);
  ptz_motor_move(h - m.x, v - m.y);
  ptz_gpio_position(h, v, false);
}

}  // namespace

int ptz_gpio_set_move_track(int track_mode, int dx, int dy, int tracking, int capture_lost) {
  PtzGpioState &s = ptz_gpio_state();
  std::lock_guard lock(s.track_mu);
  MotorMessage &m = s.track_msg;
  if (ptz_motor_status(&m) != 0) return -1;
  if (track_mode == 0 && m.status != 0) return -1;
  const int mirror = ptz_mirror_mode();
  if (track_mode == 1) {
    if (s.iflast_stop && m.status != 0) return 0;
    Step st;
    if (!follow_step(s, m, dx, tracking, capture_lost, &st)) return 0;
    m.speed = st.speed;
    if (st.x == 0) {
      if (!s.iflast_stop) {
        ptz_motor_ioctl(MOTOR_STOP, nullptr);
        s.iflast_stop = true;
      }
    } else {
      track_move(s, m, st, mirror);
      s.iflast_stop = false;
    }
    LOG_T("Motion (%d, %d) %d: (%lld, %lld), mode_type.mode:%d", dx, dy, st.speed, static_cast<long long>(st.x),
          static_cast<long long>(st.y), mirror);
  } else if (track_mode == 0) {
    const Step st = grid_step(*s.info, dx, dy);
    track_move(s, m, st, mirror);
    LOG_T("Motion (%d, %d) (%lld, %lld) mode_type.mode:%d", dx, dy, static_cast<long long>(st.x),
          static_cast<long long>(st.y), mirror);
  }
  return 0;
}
