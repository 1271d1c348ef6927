#pragma once
// The main system: turns the system module's raw button reports into press,
// release, hold and long-hold events for the recorder link, shows the link's
// state on the red and green status LEDs, and reboots the camera every night.
// Its operations (init, start, stop, uninit, LED set and get, button callback
// registration) are declared with the other start-up entry points in
// module_entries.h; the APP command list calls them.
#include "module_entries.h"

// Events handed to the registered main_btn_callback.
inline constexpr int BTN_EVENT_PRESS = 0;
inline constexpr int BTN_EVENT_RELEASE = 1;
inline constexpr int BTN_EVENT_HOLD = 2;       // held more than 2 s
inline constexpr int BTN_EVENT_LONG_HOLD = 3;  // held more than 9 s

// LED states (main_led_param.state) and the pattern each one plays.
inline constexpr int LED_STATE_RED_FLICKER = 0;          // red 500 ms on / 500 ms off
inline constexpr int LED_STATE_RED_STATIC = 1;           // red steady
inline constexpr int LED_STATE_GREEN_QUICK_FLICKER = 2;  // green 250 ms on / 250 ms off
inline constexpr int LED_STATE_GREEN_FLICKER = 3;        // green 500 ms on / 500 ms off
inline constexpr int LED_STATE_GREEN_STATIC = 4;         // green steady
inline constexpr int LED_STATE_RED_GREEN_TURN = 5;       // red and green alternate, 500 ms each

// The button callback the main system registers with the system module
// (called on its button thread): 0 pressed, 1 released; 2 and 3 forward a
// press and a release without touching the pressed state. 0.
int main_system_btn_check(int event, int zero);

// Logs "system reboot", asks the board to reboot ("sleep 1;reboot -f") and
// ends the process with status 0 without running exit handlers.
[[noreturn]] void app_system_reboot();
