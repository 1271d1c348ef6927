/*
 * Replaces the modules behind the SDK bus, and the main system and recorder link functions, with
 * fakes that record each call and return a result the test has preset, or 0. Registration puts one
 * shared handler on the bus for all modules; the handler and the direct functions append to the
 * same list, which keeps their relative order. The state is global and reset also drops the
 * presets, so tests reset first and preset afterwards.
 */
#include "fake_modules.h"

#include <cstdio>
#include <map>

#include "module_entries.h"
#include "sdk_cmd.h"

namespace fake {

std::vector<std::string> calls;
// Indexed directly by command code, so a code must stay below 0x500; the highest one registered
// here is 0x483.
void *last_sdk_arg[0x500];
// Holds the contents, not the address, so a test can read them after the caller's argument is
// gone.
SystemInitArg system_init_copy;
void *led_arg;
void *app_param_arg;
void *btn_callback_arg;

namespace {

std::map<int, int> sdk_results;
std::map<std::string, int> entry_results;

int entry(const std::string &name) {
  calls.push_back(name);
  auto it = entry_results.find(name);
  return it == entry_results.end() ? 0 : it->second;
}

int handler(int code, void *arg) {
  char name[16];
  // Three padded digits give fixed names such as "sdk:0x000" for camera init, which the expected
  // lists spell out.
  std::snprintf(name, sizeof name, "sdk:0x%03x", code);
  calls.emplace_back(name);
  last_sdk_arg[code] = arg;
  if (code == SDK_CMD_SYSTEM_INIT && arg != nullptr) system_init_copy = *static_cast<SystemInitArg *>(arg);
  auto it = sdk_results.find(code);
  return it == sdk_results.end() ? 0 : it->second;
}

int register_module(const char *name, int base) {
  calls.emplace_back(name);
  // Claims the four operations of a module: base 0x480 covers 0x480 to 0x483.
  for (int sub = 0; sub < 4; sub++) sdk_cmd_register(base + sub, handler, 1);
  return 0;
}

}  // namespace

void set_sdk_result(int code, int result) { sdk_results[code] = result; }
void set_entry_result(const std::string &name, int result) { entry_results[name] = result; }

void reset() {
  calls.clear();
  sdk_results.clear();
  entry_results.clear();
  for (void *&a : last_sdk_arg) a = nullptr;
  system_init_copy = SystemInitArg{};
  led_arg = app_param_arg = btn_callback_arg = nullptr;
}

std::vector<std::string> sdk_calls() {
  std::vector<std::string> out;
  // With start position 0, rfind matches only at the beginning, so this tests for a prefix.
  for (const std::string &c : calls)
    if (c.rfind("sdk:", 0) == 0) out.push_back(c);
  return out;
}

}  // namespace fake

int system_cmd_register() { return fake::register_module("system_cmd_register", SDK_CMD_SYSTEM_BASE); }
int camera_cmd_register() { return fake::register_module("camera_cmd_register", SDK_CMD_CAMERA_BASE); }
int network_cmd_register() { return fake::register_module("network_cmd_register", SDK_CMD_NETWORK_BASE); }
int alarm_cmd_register() { return fake::register_module("alarm_cmd_register", SDK_CMD_ALARM_BASE); }
int facture_cmd_register() { return fake::register_module("facture_cmd_register", SDK_CMD_FACTURE_BASE); }

int main_system_init(main_led_param *led) {
  fake::led_arg = led;
  return fake::entry("main_system_init");
}
int main_system_start() { return fake::entry("main_system_start"); }
int main_system_stop() { return fake::entry("main_system_stop"); }
int main_system_uninit() { return fake::entry("main_system_uninit"); }
int main_system_led_set(const main_led_param *in) {
  fake::led_arg = const_cast<main_led_param *>(in);
  return fake::entry("main_system_led_set");
}
int main_system_led_get(main_led_param *out) {
  fake::led_arg = out;
  return fake::entry("main_system_led_get");
}
int main_system_btn_register(main_btn_callback cb) {
  // Kept as a plain address so that a test can compare it with the function it passed in.
  fake::btn_callback_arg = reinterpret_cast<void *>(cb);
  return fake::entry("main_system_btn_register");
}

int NVR_module_init(app_param *params) {
  fake::app_param_arg = params;
  return fake::entry("NVR_module_init");
}
int NVR_module_start() { return fake::entry("NVR_module_start"); }
int NVR_Module_stop() { return fake::entry("NVR_Module_stop"); }
int NVR_module_uninit() { return fake::entry("NVR_module_uninit"); }
