// The motor backend's device access, manual moves, waits, preset, self check,
// calibration and scans.
#include "ptz_gpio.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "device_root.h"
#include "devnode.h"
#include "file_utils.h"
#include "ptz_gpio_state.h"
#include "utils_log.h"

namespace {

constexpr const char *kExitFlag = "/mnt/log/exit_flag";
constexpr auto kPollPeriod = std::chrono::milliseconds(50);
// A move of the whole travel at the slowest speed ends well within this; a
// motor that reports a move for longer does not stand still any more.
constexpr auto kWaitLimit = std::chrono::seconds(60);

// Takes 64 bits so that a position plus a step cannot overflow before it is clamped. total must
// not be negative, which ptz_steps ensures.
int clamp_steps(int64_t v, int total) { return static_cast<int>(std::clamp<int64_t>(v, 0, total)); }

// Reads info, which ptz_gpio_init sets before it opens the device, so callers test is_open first.
int h_total() { return ptz_steps(ptz_gpio_state().info->h_total_step); }
int v_total() { return ptz_steps(ptz_gpio_state().info->v_total_step); }

bool is_open() { return ptz_gpio_state().fd.load() >= 0; }

// A step of n (below 1: each_step) towards dir (-1 or +1) on one axis,
// clamped to 0 .. total; the position is saved.
int turn(int n, int dir, bool horizontal) {
  PtzGpioState &s = ptz_gpio_state();
  if (!is_open()) return -1;
  const SystemPtzParam &info = *s.info;
  if (n < 1) n = ptz_steps(horizontal ? info.h_each_step : info.v_each_step);
  ptz_motor_speed(ptz_steps(info.speed));
  MotorMessage m{};
  ptz_motor_status(&m);
  if (horizontal) {
    // The driver takes relative steps, so the target is clamped first and the move is the
    // difference: at x 40, a left step of 80 gives target 0 and a move of -40. The target is
    // recorded at once, without waiting for the motor.
    const int h = clamp_steps(int64_t{m.x} + int64_t{dir} * n, h_total());
    ptz_motor_move(h - m.x, 0);
    ptz_gpio_position(h, m.y, true);
  } else {
    const int v = clamp_steps(int64_t{m.y} + int64_t{dir} * n, v_total());
    ptz_motor_move(0, v - m.y);
    ptz_gpio_position(m.x, v, true);
  }
  return 0;
}

// One sweep of a scan unless the scan was stopped.
bool sweep(std::atomic<bool> &flag, int (*keep)()) {
  {
    // The flag test and the start of the move share the lock with ptz_gpio_keep_stop. Otherwise a
    // stop could fall between them and the motor would start again after it.
    std::lock_guard lock(ptz_gpio_state().scan_mu);
    if (!flag.load()) return false;
    keep();
  }
  // Waits outside the lock, so a stop can get in during the sweep.
  ptz_gpio_turn_state_wait();
  return true;
}

// Blocks its caller, alternating the two ends until the flag is cleared.
int scan(std::atomic<bool> &flag, int (*first)(), int (*second)()) {
  PtzGpioState &s = ptz_gpio_state();
  if (!is_open()) return -1;
  flag = true;
  ++s.scans_running;
  while (sweep(flag, first) && sweep(flag, second)) {
  }
  --s.scans_running;
  return 0;
}

// A raw move of the calibration, then the wait for it.
bool calibrate_move(int x, int y) {
  // Not clamped and not recorded: the caller stores the position once the whole run has succeeded.
  ptz_motor_move(x, y);
  return ptz_gpio_turn_state_wait() == 0;
}

}  // namespace

PtzGpioState &ptz_gpio_state() {
  static PtzGpioState s;
  return s;
}

// Caps at INT_MAX, so a large unsigned setting never turns negative: 4294967295 gives 2147483647.
int ptz_steps(uint32_t setting) { return static_cast<int>(std::min<uint32_t>(setting, INT_MAX)); }

// The result tells only whether the device was open, not how the driver answered.
int ptz_motor_ioctl(unsigned long request, void *arg) {
  const int fd = ptz_gpio_state().fd.load();
  if (fd < 0) return -1;
  devnode_ioctl(fd, request, arg);
  return 0;
}

int ptz_motor_status(MotorMessage *out) {
  const int ret = ptz_motor_ioctl(MOTOR_GET_STATUS, out);
  if (ret == 0) ptz_gpio_state().status = out->status;
  return ret;
}

int ptz_motor_move(int x_steps, int y_steps) {
  MotorSteps steps{x_steps, y_steps};
  return ptz_motor_ioctl(MOTOR_MOVE, &steps);
}

// A speed of 0 sends nothing and leaves the motor's own speed in force.
int ptz_motor_speed(int speed) {
  if (speed <= 0) return is_open() ? 0 : -1;
  int32_t value = speed;
  return ptz_motor_ioctl(MOTOR_SPEED, &value);
}

// Keeps the working state and the parameter section in step; save false updates both without
// calling the callback.
void ptz_gpio_position(int h, int v, bool save) {
  PtzGpioState &s = ptz_gpio_state();
  s.h = h;
  s.v = v;
  s.info->h_cur_pos = static_cast<uint32_t>(h);
  s.info->v_cur_pos = static_cast<uint32_t>(v);
  if (save && s.save != nullptr) s.save(s.info);
}

int ptz_gpio_init(SystemPtzParam *info, PtzParamSaveCallback save) {
  if (info == nullptr) return -1;
  PtzGpioState &s = ptz_gpio_state();
  // Closes the device of an earlier init first, so a repeated init does not leak its descriptor.
  ptz_gpio_uninit();
  s.h = s.v = s.status = 0;
  s.h_scan = s.v_scan = false;
  {
    std::lock_guard lock(s.track_mu);
    s.capture_lost = s.iflast_stop = false;
    s.track_msg = MotorMessage{};
  }
  s.info = info;
  s.save = save;
  const int fd = devnode_open(MOTOR_NODE, O_RDONLY);
  if (fd < 0) {
    perror("open:");
    return -1;
  }
  // Set last, since is_open looks at fd: once it passes, info and save are in place.
  s.fd = fd;
  ptz_motor_speed(ptz_steps(info->speed));
  return 0;
}

int ptz_gpio_uninit() {
  // The exchange takes the descriptor in one step, so two concurrent calls cannot both close it.
  const int fd = ptz_gpio_state().fd.exchange(-1);
  if (fd >= 0) devnode_close(fd);
  return 0;
}

int ptz_gpio_turn_left(int steps) { return turn(steps, -1, true); }
int ptz_gpio_turn_right(int steps) { return turn(steps, +1, true); }
int ptz_gpio_turn_up(int steps) { return turn(steps, +1, false); }
int ptz_gpio_turn_down(int steps) { return turn(steps, -1, false); }

// A step of the whole travel reaches the end from anywhere, thanks to the clamp: from 500 with a
// total of 1564, left targets 0 and moves -500.
int ptz_gpio_keep_turn_left() { return is_open() ? ptz_gpio_turn_left(h_total()) : -1; }
int ptz_gpio_keep_turn_right() { return is_open() ? ptz_gpio_turn_right(h_total()) : -1; }
int ptz_gpio_keep_turn_up() { return is_open() ? ptz_gpio_turn_up(v_total()) : -1; }
int ptz_gpio_keep_turn_down() { return is_open() ? ptz_gpio_turn_down(v_total()) : -1; }

int ptz_gpio_turn_state_wait() {
  // A steady clock, so setting the system time neither shortens nor stretches the limit.
  const auto end = std::chrono::steady_clock::now() + kWaitLimit;
  MotorMessage m{};
  do {
    if (ptz_motor_status(&m) != 0) return -1;
    if (m.status == 0) return ptz_motor_status(&m);
    std::this_thread::sleep_for(kPollPeriod);
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

int ptz_gpio_set_prest(int h, int v) {
  PtzGpioState &s = ptz_gpio_state();
  if (!is_open()) return -1;
  std::printf("s_ingenic_ptz.info->speed: %d\n", static_cast<int>(s.info->speed));
  ptz_motor_speed(ptz_steps(s.info->speed));
  MotorMessage m{};
  ptz_motor_status(&m);
  h = clamp_steps(h, h_total());
  v = clamp_steps(v, v_total());
  // One axis at a time. The first move has no vertical part, so the m.y read before it still
  // serves for the second. From (100, 50) with totals 1564 and 266, a request for (2000, 100)
  // moves 1464, then 50.
  ptz_motor_move(h - m.x, 0);
  ptz_gpio_turn_state_wait();
  ptz_motor_move(0, v - m.y);
  ptz_gpio_position(h, v, true);
  return 0;
}

int ptz_gpio_self_check() {
  PtzGpioState &s = ptz_gpio_state();
  if (!is_open()) return -1;
  // is_file_exist returns 0 when the file is there. The flag is removed, so it holds back just one
  // self check.
  if (is_file_exist(kExitFlag) == 0) {
    std::error_code ec;
    std::filesystem::remove(camd::root_path(kExitFlag), ec);
    LOG_E("unlink %s successful", kExitFlag);
    return -1;
  }
  MotorResetData zero{};
  ptz_motor_ioctl(MOTOR_RESET, &zero);
  MotorMessage m{};
  ptz_motor_status(&m);
  std::printf("jb_motor_message.x:%d, jb_motor_message.y:%d\n", m.x, m.y);
  // The stored position is clamped again, as the travel settings may have become shorter since it
  // was saved.
  const int h = clamp_steps(ptz_steps(s.info->h_cur_pos), h_total());
  const int v = clamp_steps(ptz_steps(s.info->v_cur_pos), v_total());
  ptz_motor_move(h - m.x, 0);
  if (ptz_gpio_turn_state_wait() != 0) {
    LOG_E("ptz_gpio_horizontal error");
    return -1;
  }
  ptz_motor_move(0, v - m.y);
  if (ptz_gpio_turn_state_wait() != 0) {
    LOG_E("ptz_gpio_horizontal error");
    return -1;
  }
  return 0;
}

int ptz_gpio_reset() {
  if (!is_open()) return -1;
  const int ht = h_total();
  const int vt = v_total();
  // Against each end of travel and back to the middle, horizontally first.
  const int moves[][2] = {{ht, 0}, {-ht, 0}, {ht / 2, 0}, {0, vt}, {0, -vt}, {0, vt / 2}};
  for (const auto &mv : moves) {
    if (!calibrate_move(mv[0], mv[1])) {
      LOG_E("ptz_gpio_self_check error");
      return -1;
    }
  }
  // With totals 1564 and 266 this records (782, 133). An odd total rounds down here just as in the
  // last moves, so both agree.
  ptz_gpio_position(ht / 2, vt / 2, true);
  return 0;
}

int ptz_gpio_horizontal_scan() {
  return scan(ptz_gpio_state().h_scan, ptz_gpio_keep_turn_left, ptz_gpio_keep_turn_right);
}

int ptz_gpio_vertical_scan() { return scan(ptz_gpio_state().v_scan, ptz_gpio_keep_turn_down, ptz_gpio_keep_turn_up); }

int ptz_gpio_scans_running() { return ptz_gpio_state().scans_running.load(); }

int ptz_gpio_get_move_track(int *status) {
  if (!is_open() || status == nullptr) return -1;
  MotorMessage m{};
  ptz_motor_status(&m);
  *status = m.status;
  return 0;
}

int ptz_gpio_keep_stop() {
  PtzGpioState &s = ptz_gpio_state();
  if (!is_open()) return -1;
  {
    // Stopping and clearing both flags under the lock means a sweep either started earlier and is
    // stopped here, or sees its flag cleared.
    std::lock_guard lock(s.scan_mu);
    ptz_motor_ioctl(MOTOR_STOP, nullptr);
    s.h_scan = false;
    s.v_scan = false;
  }
  MotorMessage m{};
  // The move was cut short, so the target recorded at its start no longer holds; the motor's
  // reported position replaces it.
  ptz_motor_status(&m);
  ptz_gpio_position(m.x, m.y, true);
  return 0;
}
