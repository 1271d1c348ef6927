// The hardware watchdog feeder: arms "/dev/watchdog" with the configured
// time-out and feeds it every 500 ms from the "watchdog" thread.
#include "watchdog_handle.h"

#include <fcntl.h>
#include <linux/watchdog.h>

#include <atomic>
#include <mutex>

#include "devnode.h"
#include "stop_thread.h"
#include "utils_log.h"

namespace {

constexpr const char *kDevice = "/dev/watchdog";
constexpr int kFeedMs = 500;

struct Watchdog {
  // -1 while closed. The termination handler may take and close it while the
  // feeder runs: whoever exchanges it for -1 owns the close.
  std::atomic<int> fd{-1};
  std::atomic<int> timeout{5};
  camd::StopThread feeder;
  // Held while the watchdog is armed and while the termination path shuts
  // arming out, so that an arming in progress is either over before the shut
  // (and then undone by a forced stop) or refused.
  std::mutex arm_lock;
  bool shut_out = false;
};

Watchdog &wdg() {
  static Watchdog w;
  return w;
}

// Disables the card and closes the device; false when it was not open.
bool disable_and_close() {
  int fd = wdg().fd.exchange(-1);
  if (fd < 0) return false;
  int options = WDIOS_DISABLECARD;
  devnode_ioctl(fd, WDIOC_SETOPTIONS, &options);
  devnode_close(fd);
  return true;
}

void watchdog_handle_task(camd::StopThread &self) {
  do {
    int fd = wdg().fd.load();
    // After a forced stop the device is closed; there is nothing left to feed.
    if (fd >= 0) devnode_ioctl(fd, WDIOC_KEEPALIVE, nullptr);
  } while (self.sleep_ms(kFeedMs));
}

}  // namespace

int watchdog_handle_init(int timeout) {
  wdg().timeout = timeout;
  return 0;
}

int watchdog_handle_start() {
  Watchdog &w = wdg();
  std::lock_guard<std::mutex> lock(w.arm_lock);
  if (w.shut_out) {
    LOG_W("the process is ending: watchdog not armed");
    return -1;
  }
  if (w.feeder.started()) return 0;
  int fd = devnode_open(kDevice, O_RDWR);
  if (fd < 0) {
    LOG_E("open %s error", kDevice);
    return -1;
  }
  int timeout = w.timeout;
  devnode_ioctl(fd, WDIOC_SETTIMEOUT, &timeout);
  devnode_ioctl(fd, WDIOC_GETTIMEOUT, &timeout);
  w.timeout = timeout;
  int options = WDIOS_ENABLECARD;
  devnode_ioctl(fd, WDIOC_SETOPTIONS, &options);
  w.fd = fd;
  if (!w.feeder.start("watchdog", [&w] { watchdog_handle_task(w.feeder); })) {
    LOG_E("pthread_create watchdog_handle_task error");
    // Armed with nobody to feed it, the watchdog would reset the board.
    disable_and_close();
    return -1;
  }
  LOG_I("watchdog_handle_start done");
  return 0;
}

int watchdog_handle_stop() {
  wdg().feeder.stop();
  if (disable_and_close()) LOG_I("WDIOS_DISABLECARD done");
  LOG_I("watchdog_handle_stop done");
  return 0;
}

int watchdog_handle_shut_out() {
  Watchdog &w = wdg();
  std::lock_guard<std::mutex> lock(w.arm_lock);
  w.shut_out = true;
  return 0;
}

int watchdog_handle_force_stop() {
  Watchdog &w = wdg();
  std::lock_guard<std::mutex> lock(w.arm_lock);
  w.shut_out = true;
  if (disable_and_close()) LOG_I("WDIOS_DISABLECARD done");
  return 0;
}
