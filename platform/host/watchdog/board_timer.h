#pragma once
// The count-down of the board's watchdog timer. It runs in a small process of
// its own, so it keeps counting after camd has ended, exactly as the board's
// timer runs on when the program that armed it dies: armed and not fed within
// its time-out, it records a board reset in the device root
// (kWatchdogResetFile) and ends.
//
// Only one count-down is in force per device root: each one leaves its token
// in kWatchdogStateDir, a newer one replaces the token, and a count-down whose
// token is gone (replaced, the folder removed by the run command's reboot, the
// root deleted after a test) ends without recording anything.
#include <sys/types.h>

#include <memory>
#include <string>

namespace camd::host {

// Camera paths of the reset record and of the count-down's token.
inline constexpr const char *kWatchdogResetFile = "/var/run/watchdog-reset";
inline constexpr const char *kWatchdogStateDir = "/var/lib/watchdog";

class BoardTimer {
 public:
  // Starts counting timeout_s seconds (>= 1). nullptr when the process cannot
  // be made.
  static std::unique_ptr<BoardTimer> start(int timeout_s);
  // Forgets the count-down without stopping it: it runs on unfed.
  ~BoardTimer();
  BoardTimer(const BoardTimer &) = delete;
  BoardTimer &operator=(const BoardTimer &) = delete;

  // Starts the count again from the full time-out.
  void keepalive();
  // A new time-out, counted from now.
  void set_timeout(int timeout_s);
  // Disarms: the count-down ends without recording a reset.
  void stop();

 private:
  BoardTimer(int sock, std::string token_file, std::string token);
  void send(int cmd, int value);

  int sock_;
  std::string token_file_;
  std::string token_;
};

}  // namespace camd::host
