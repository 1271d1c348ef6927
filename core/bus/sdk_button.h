#pragma once
// The reset button as the main system reaches it: the system module's button
// watcher reports presses and releases to one callback, registered through the
// system module's command on the SDK bus.
#include "sdk_cmd.h"

// The button callback, called as (event, 0) on the system module's "btn_loop"
// thread: event 0 pressed, 1 released.
typedef int (*SystemBtnCallback)(int event, int zero);

// Argument: a SystemBtnCallback (a later registration replaces it). 0, -1 for NULL.
inline constexpr int SDK_CMD_SYSTEM_BTN_CALLBACK_REGISTER = SDK_CMD_SYSTEM_BASE + 9;
