#pragma once
// The board's watchdog, "/dev/watchdog", as a device model behind the
// device-node seam. It answers the Linux watchdog interface:
//   - opening the node starts the timer (one opener at a time, else EBUSY);
//   - WDIOC_SETTIMEOUT (int *, 1 to 3600 s, counted afresh from the call),
//     WDIOC_GETTIMEOUT (int *), WDIOC_KEEPALIVE, WDIOC_SETOPTIONS (int *:
//     WDIOS_ENABLECARD starts, WDIOS_DISABLECARD stops), WDIOC_GETSUPPORT,
//     WDIOC_GETSTATUS and WDIOC_GETBOOTSTATUS (always 0);
//   - any write feeds it; a written 'V' lets the next close stop the timer
//     (magic close); a close without it leaves the timer running unfed.
// Running and not fed within its time-out, the watchdog resets the board:
// the reset is recorded in the device root (kWatchdogResetFile, one line
// "watchdog not fed for N s"), also when camd has ended meanwhile; see
// board_timer.h.
#include "board_timer.h"

namespace camd::host {

// Timer length until the first WDIOC_SETTIMEOUT.
inline constexpr int kWatchdogDefaultTimeout = 60;

// Registers the model for "/dev/watchdog" (the node appears in the device
// root's /dev). 0, also when it is registered already.
int host_watchdog_register();
// Removes it again; open descriptors stay usable until closed.
void host_watchdog_unregister();

}  // namespace camd::host
