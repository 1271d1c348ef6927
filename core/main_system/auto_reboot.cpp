// "auto_reboot_loop": reboots the camera every night at local 00:00:00 to
// 00:00:03, and the reboot itself.
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "exec_cmd.h"
#include "main_system.h"
#include "main_system_state.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace camd::main_system {
namespace {

constexpr int kPollMs = 500;
// A clock before this (2020-01-01 00:00:00 UTC) was never set: a board without
// a battery-backed clock starts at 1970-01-01 00:00, which must not read as
// midnight and reboot it again and again.
constexpr time_t kClockSetAfter = 1577836800;

bool time_to_reboot() {
  if (wall_seconds() < kClockSetAfter) return false;
  struct tm now {};
  int millis = 0;
  if (!local_now(&now, &millis)) return false;
  return now.tm_hour == 0 && now.tm_min == 0 && now.tm_sec <= 3;
}

}  // namespace

void auto_reboot_loop(StopThread &self) {
  while (self.sleep_ms(kPollMs)) {
    if (!time_to_reboot()) continue;
    LOG_W("Time to auto maintenance, Restart system!!!");
    std::printf("-----------auto restart system\n");
    app_system_reboot();
  }
}

}  // namespace camd::main_system

void app_system_reboot() {
  LOG_E("system reboot \n");
  exec_cmd("sleep 1;reboot -f");
  std::fflush(stdout);
  _exit(0);
}
