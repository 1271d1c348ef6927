// The "/dev/motor" model: two stepper axes whose position follows from the
// time since the running move began, computed when asked.
#include "motor_model.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "device_root.h"
#include "devnode_host.h"
#include "motor_ioctl.h"

namespace camd::host {
namespace {

using Clock = std::chrono::steady_clock;

// An axis never stores its present position. It is worked out from the ends of the move and the
// steps done so far.
struct Axis {
  int32_t from = 0;  // where the running move began
  int32_t to = 0;    // where it ends
  int32_t limit = 0;

  // Only whole steps count, and the move stops at its end. From 100 to 40 with 25.7 steps done
  // gives 75; with 80 done, the span of 60 caps it at 40.
  int32_t at(double steps_done) const {
    const int64_t span = std::llabs(int64_t{to} - from);
    const int64_t done = std::min<int64_t>(span, static_cast<int64_t>(steps_done));
    return static_cast<int32_t>(to >= from ? from + done : from - done);
  }
};

// The methods here take no lock themselves: the caller holds mu. Both axes share one start time
// and one speed, so a change to either axis has to rebase both.
struct Motor {
  std::mutex mu;
  std::condition_variable changed;  // a move, stop or placement happened
  // home() compares this to learn that its move was replaced. Speed and rate changes only notify,
  // so a homing goes on through them.
  uint64_t generation = 0;          // counts those
  Axis x{0, 0, kMotorDefaultXLimit};
  Axis y{0, 0, kMotorDefaultYLimit};
  Clock::time_point since = Clock::now();
  int32_t speed = kMotorDefaultSpeed;
  double rate = kMotorDefaultRate;
  int opens = 0;
  std::vector<HostMotorCall> calls;

  // With the defaults this is 200 x 5.0 = 1000 steps per second, so the full x travel of 1564
  // steps takes 1.564 s.
  double steps_per_second() const { return speed > 0 ? speed * rate : 0.0; }
  double steps_done(Clock::time_point now) const {
    return std::chrono::duration<double>(now - since).count() * steps_per_second();
  }
  // Makes "now" the start of the running move (before anything changes it).
  void rebase(Clock::time_point now) {
    // Needed before speed, rate or targets change, or the new values would apply to time already
    // past. Example: 0.3 s into a move from 0 to 1000 at 1000 steps/s, from becomes 300; at half
    // the speed the other 700 steps then take 1.4 s.
    const double done = steps_done(now);
    x.from = x.at(done);
    y.from = y.at(done);
    since = now;
  }
  bool moving(Clock::time_point now) const {
    const double done = steps_done(now);
    return x.at(done) != x.to || y.at(done) != y.to;
  }
  // When the running move ends (now when it has ended or cannot go on).
  Clock::time_point end_time(Clock::time_point now) const {
    const double sps = steps_per_second();
    // Both axes step at the same rate, so the longer way decides when the move ends.
    const int64_t span = std::max(std::llabs(int64_t{x.to} - x.from), std::llabs(int64_t{y.to} - y.from));
    if (sps <= 0 || span == 0) return now;
    return since + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span / sps));
  }
  void touched() {
    ++generation;
    changed.notify_all();
  }
  // The position file, replaced whole.
  void publish(Clock::time_point now) const {
    const std::string path = root_path(kMotorPositionFile);
    const std::string tmp = path + ".new";
    std::error_code ec;
    // An error here is left to show as a failing fopen, which skips the update without changing
    // the request's result.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return;
    const double done = steps_done(now);
    std::fprintf(f, "%d %d %d\n", x.at(done), y.at(done), moving(now) ? 1 : 0);
    std::fclose(f);
    // Renaming after the close lets a reader outside the process see either the old line or the
    // new one, never half of one.
    std::rename(tmp.c_str(), path.c_str());
  }
};

Motor &motor() {
  static Motor m;
  return m;
}

// Takes 64 bits so that position plus steps cannot overflow before the clamp: 1500 + 200 becomes
// 1564 at the default x limit. The limit must not be negative.
int32_t clamp_to(const Axis &a, int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, a.limit)); }

class MotorFile : public devnode::File {
 public:
  long ioctl(unsigned long request, void *arg) override {
    Motor &m = motor();
    std::unique_lock lock(m.mu);
    const long rc = handle(m, lock, request, arg);
    // Runs for refused requests too, still under the lock, so files are written in request order.
    // A reset gets here only after its homing wait.
    m.publish(Clock::now());
    return rc;
  }

  int release() override {
    Motor &m = motor();
    std::lock_guard lock(m.mu);
    --m.opens;
    return 0;
  }

 private:
  // The lock is passed down because home() has to release it while it waits.
  static long handle(Motor &m, std::unique_lock<std::mutex> &lock, unsigned long request, void *arg) {
    const auto now = Clock::now();
    switch (request) {
      case MOTOR_STOP:
        m.calls.push_back({request, 0, 0});
        m.rebase(now);
        m.x.to = m.x.from;
        m.y.to = m.y.from;
        m.touched();
        return 0;
      case MOTOR_MOVE: {
        if (arg == nullptr) return -EFAULT;
        MotorSteps s{};
        std::memcpy(&s, arg, sizeof s);
        // Logged as asked, before the clamp to the travel.
        m.calls.push_back({request, s.x_steps, s.y_steps});
        m.rebase(now);
        if (s.x_steps != 0) m.x.to = clamp_to(m.x, int64_t{m.x.from} + s.x_steps);
        if (s.y_steps != 0) m.y.to = clamp_to(m.y, int64_t{m.y.from} + s.y_steps);
        m.touched();
        return 0;
      }
      case MOTOR_SPEED: {
        if (arg == nullptr) return -EFAULT;
        int32_t speed = 0;
        std::memcpy(&speed, arg, sizeof speed);
        // Logged before the range check, so refused speeds appear in the calls as well.
        m.calls.push_back({request, speed, 0});
        if (speed < 1 || speed > kMotorMaxSpeed) return -EINVAL;
        m.rebase(now);
        m.speed = speed;
        m.changed.notify_all();  // a homing under way ends at another time now
        return 0;
      }
      case MOTOR_GET_STATUS: {
        if (arg == nullptr) return -EFAULT;
        const double done = m.steps_done(now);
        const int32_t words[3] = {m.x.at(done), m.y.at(done), m.moving(now) ? 1 : 0};
        std::memcpy(arg, words, sizeof words);
        return 0;
      }
      case MOTOR_RESET:
        if (arg == nullptr) return -EFAULT;
        m.calls.push_back({request, 0, 0});
        return home(m, lock, now);
      default: return -ENOTTY;
    }
  }

  // Runs both axes to 0 and waits for them there; a stop, a move or a new
  // placement meanwhile ends the wait.
  static long home(Motor &m, std::unique_lock<std::mutex> &lock, Clock::time_point now) {
    m.rebase(now);
    m.x.to = 0;
    m.y.to = 0;
    m.touched();
    // Read after touched(), so the homing's own count does not end the wait. Waiting releases mu,
    // which lets other requests in; each wake-up works out the end time afresh.
    const uint64_t mine = m.generation;
    while (m.generation == mine && m.moving(Clock::now())) m.changed.wait_until(lock, m.end_time(Clock::now()));
    return 0;
  }
};

class MotorModel : public devnode::Model {
 public:
  int open(int, std::unique_ptr<devnode::File> *out) override {
    Motor &m = motor();
    std::lock_guard lock(m.mu);
    ++m.opens;
    *out = std::make_unique<MotorFile>();
    return 0;
  }
};

}  // namespace

int host_motor_register() {
  if (FILE *f = std::fopen(root_path(kMotorPositionFile).c_str(), "r")) {
    int x = 0, y = 0;
    // The third word, moving, is not read: the motor starts standing. This comes before
    // registration, so the first open finds it in place.
    if (std::fscanf(f, "%d %d", &x, &y) == 2) host_motor_place(x, y);
    std::fclose(f);
  }
  const int rc = devnode::register_model(MOTOR_NODE, std::make_shared<MotorModel>());
  return rc == -EEXIST ? 0 : rc;
}

void host_motor_unregister() { devnode::unregister_model(MOTOR_NODE); }

HostMotorState host_motor_state() {
  Motor &m = motor();
  std::lock_guard lock(m.mu);
  const auto now = Clock::now();
  const double done = m.steps_done(now);
  return HostMotorState{m.x.at(done), m.y.at(done), m.x.to, m.y.to, m.moving(now), m.speed, m.opens};
}

std::vector<HostMotorCall> host_motor_calls() {
  Motor &m = motor();
  std::lock_guard lock(m.mu);
  return m.calls;
}

void host_motor_clear_calls() {
  Motor &m = motor();
  std::lock_guard lock(m.mu);
  m.calls.clear();
}

void host_motor_place(int32_t x, int32_t y) {
  Motor &m = motor();
  std::lock_guard lock(m.mu);
  // Equal ends make a span of 0, which is what standing means here. The position file follows only
  // with the next request.
  m.x.from = m.x.to = clamp_to(m.x, x);
  m.y.from = m.y.to = clamp_to(m.y, y);
  m.since = Clock::now();
  m.touched();
}

void host_motor_set_limits(int32_t x_limit, int32_t y_limit) {
  Motor &m = motor();
  std::lock_guard lock(m.mu);
  m.rebase(Clock::now());
  // Keeps the range valid for clamp_to().
  m.x.limit = std::max(0, x_limit);
  m.y.limit = std::max(0, y_limit);
  // A head beyond the new end is put at that end. At 800 heading for 1200, a limit of 1000
  // shortens the move; a limit of 500 leaves it standing at 500.
  m.x.from = clamp_to(m.x, m.x.from);
  m.x.to = clamp_to(m.x, m.x.to);
  m.y.from = clamp_to(m.y, m.y.from);
  m.y.to = clamp_to(m.y, m.y.to);
  m.touched();
}

void host_motor_set_rate(double steps_per_second_per_speed) {
  Motor &m = motor();
  std::lock_guard lock(m.mu);
  m.rebase(Clock::now());
  // Zero, negative and NaN rates all fail the comparison and bring back the default.
  m.rate = steps_per_second_per_speed > 0 ? steps_per_second_per_speed : kMotorDefaultRate;
  m.changed.notify_all();  // a homing under way ends at another time now
}

}  // namespace camd::host
