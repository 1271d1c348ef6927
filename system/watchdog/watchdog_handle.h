#pragma once
// Hardware watchdog feeder of the system module ("/dev/watchdog", the "watchdog"
// thread). The timeout is wdg.timeout of SystemParam.

// Keeps the timeout (seconds) and clears the state; 0.
int watchdog_handle_init(int timeout);
// Opens and arms the watchdog and starts the feeder; 0, or -1 (also once the
// termination path has shut arming out).
int watchdog_handle_start();
// Joins the feeder, disables the card and closes the device (also what the
// module's UNINIT calls); 0.
int watchdog_handle_stop();
// From the termination path: nothing arms the watchdog any more (a start in
// progress or to come is refused); a watchdog already armed stays armed. 0.
int watchdog_handle_shut_out();
// From the termination path: shuts arming out as above, then disables the
// card and closes the device, leaving the feeder alone, so that the board is
// not reset; 0.
int watchdog_handle_force_stop();
