// The "/dev/watchdog" model: the Linux watchdog interface over a BoardTimer.
#include "watchdog_model.h"

#include <linux/watchdog.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "devnode_host.h"

namespace camd::host {
namespace {

constexpr const char *kNode = "/dev/watchdog";
constexpr int kMinTimeout = 1;
constexpr int kMaxTimeout = 3600;

// What outlives one opening: the time-out and whether the node is open.
struct WatchdogState {
  // Guards the fields below and also each file's timer_ and expect_close_: open, ioctl, write and
  // release all hold it, and the _locked helpers rely on that.
  std::mutex mu;
  bool open = false;
  int timeout_s = kWatchdogDefaultTimeout;
};

class WatchdogFile : public devnode::File {
 public:
  explicit WatchdogFile(std::shared_ptr<WatchdogState> state) : state_(std::move(state)) {}

  // Called under the model's lock right after opening.
  int start_locked() { return run_locked() ? 0 : -ENOMEM; }

  long ioctl(unsigned long request, void *arg) override {
    std::lock_guard lock(state_->mu);
    switch (request) {
      case WDIOC_KEEPALIVE:
        if (timer_) timer_->keepalive();
        return 0;
      case WDIOC_SETTIMEOUT: {
        if (arg == nullptr) return -EFAULT;
        int t = *static_cast<int *>(arg);
        if (t < kMinTimeout || t > kMaxTimeout) return -EINVAL;
        // Kept in the shared state, so it outlasts this opening: after setting 10 and closing, the
        // next open starts its count from 10 s.
        state_->timeout_s = t;
        if (timer_) timer_->set_timeout(t);
        *static_cast<int *>(arg) = t;
        return 0;
      }
      case WDIOC_GETTIMEOUT:
        if (arg == nullptr) return -EFAULT;
        *static_cast<int *>(arg) = state_->timeout_s;
        return 0;
      case WDIOC_SETOPTIONS: {
        if (arg == nullptr) return -EFAULT;
        int options = *static_cast<int *>(arg);
        // Disable is tested first, so a request with both bits set stops the timer.
        if (options & WDIOS_DISABLECARD) {
          stop_locked();
          return 0;
        }
        if (options & WDIOS_ENABLECARD) return run_locked() ? 0 : -ENOMEM;
        return -EINVAL;
      }
      case WDIOC_GETSUPPORT: {
        if (arg == nullptr) return -EFAULT;
        watchdog_info info{};
        info.options = WDIOF_SETTIMEOUT | WDIOF_KEEPALIVEPING | WDIOF_MAGICCLOSE;
        std::strncpy(reinterpret_cast<char *>(info.identity), "host watchdog", sizeof info.identity - 1);
        std::memcpy(arg, &info, sizeof info);
        return 0;
      }
      case WDIOC_GETSTATUS:
      case WDIOC_GETBOOTSTATUS:
        if (arg == nullptr) return -EFAULT;
        *static_cast<int *>(arg) = 0;
        return 0;
      default:
        return -ENOTTY;
    }
  }

  ssize_t write(const void *buf, size_t n) override {
    std::lock_guard lock(state_->mu);
    const char *p = static_cast<const char *>(buf);
    // Each write decides anew: writing "V" and then "1" leaves the flag false, and the next close
    // does not disarm.
    expect_close_ = false;
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == 'V') expect_close_ = true;
    }
    if (timer_) timer_->keepalive();
    return static_cast<ssize_t>(n);
  }

  int release() override {
    std::lock_guard lock(state_->mu);
    // Stopping also empties timer_, so the reset below then has nothing left to do. Otherwise that
    // reset only closes the command socket, and the count-down process goes on to its deadline.
    if (expect_close_) stop_locked();
    // Without the magic character the timer runs on, unfed.
    timer_.reset();
    state_->open = false;
    return 0;
  }

 private:
  bool run_locked() {
    // Enabling a timer that already runs only feeds it; a second count-down process is not
    // started.
    if (timer_) {
      timer_->keepalive();
      return true;
    }
    // The new count-down's token replaces the one on file, so an unfed count-down left by an
    // earlier close ends without recording a reset.
    timer_ = BoardTimer::start(state_->timeout_s);
    return timer_ != nullptr;
  }
  void stop_locked() {
    if (!timer_) return;
    timer_->stop();
    timer_.reset();
  }

  std::shared_ptr<WatchdogState> state_;
  std::unique_ptr<BoardTimer> timer_;
  bool expect_close_ = false;
};

class WatchdogModel : public devnode::Model {
 public:
  int open(int flags, std::unique_ptr<devnode::File> *out) override {
    std::lock_guard lock(state_->mu);
    if (state_->open) return -EBUSY;
    auto file = std::make_unique<WatchdogFile>(state_);
    int rc = file->start_locked();
    if (rc < 0) return rc;
    // Set only once the timer has started, so a failed start leaves the node free for another try.
    state_->open = true;
    *out = std::move(file);
    return 0;
  }

 private:
  // Shared with each opened file, so the state stays valid for a file that outlives the model
  // after unregistering.
  std::shared_ptr<WatchdogState> state_ = std::make_shared<WatchdogState>();
};

}  // namespace

int host_watchdog_register() {
  int rc = devnode::register_model(kNode, std::make_shared<WatchdogModel>());
  // A repeated registration counts as success.
  return rc == -EEXIST ? 0 : rc;
}

void host_watchdog_unregister() { devnode::unregister_model(kNode); }

}  // namespace camd::host
