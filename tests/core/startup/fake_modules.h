#pragma once
// Fake modules for the start-up tests: every entry point that the start-up
// calls is defined here and records its call. The register functions put one
// recording handler on the four life-cycle codes of their module.
#include <string>
#include <vector>

#include "start_param.h"

namespace fake {

// Names of the entry points called and SDK codes dispatched, in call order:
// "system_cmd_register", "main_system_init", "sdk:0x400", ...
extern std::vector<std::string> calls;
// Result of the recording SDK handler per code (default 0).
void set_sdk_result(int code, int result);
// Result of the named main-system / recorder-link operation (default 0).
void set_entry_result(const std::string &name, int result);
// Arguments that reached the handlers and entry points.
extern void *last_sdk_arg[0x500];
extern SystemInitArg system_init_copy;
extern void *led_arg;
extern void *app_param_arg;
extern void *btn_callback_arg;

void reset();
// Only the "sdk:0x..." entries of calls.
std::vector<std::string> sdk_calls();

}  // namespace fake
