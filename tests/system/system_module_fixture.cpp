/*
 * Puts the system module on the command bus between recorders. Commands it sends to its neighbours
 * end in peer_row, which notes them in one list shared by the whole process; SetUp empties that
 * list and resets the fakes, so a test sees only its own calls.
 */
#include "system_module_fixture.h"

#include <cstdio>
#include <cstring>

namespace {

// The argument is read as C text, so these rows suit only commands that pass a string or null.
int peer_row(int code, void *arg) {
  char buf[160];
  if (arg != nullptr) {
    std::snprintf(buf, sizeof buf, "0x%x %s", code, static_cast<const char *>(arg));
  } else {
    std::snprintf(buf, sizeof buf, "0x%x", code);
  }
  SystemModuleTest::peer_calls().emplace_back(buf);
  return 0;
}

}  // namespace

std::vector<std::string> &SystemModuleTest::peer_calls() {
  static std::vector<std::string> calls;
  return calls;
}

void SystemModuleTest::SetUp() {
  fake_reset();
  peer_calls().clear();
  system_cmd_register();
  // Camera ADEC file push, camera / network / facture resets.
  for (int code : {0x028, 0x02A, 0x219, 0x487}) sdk_cmd_register(code, peer_row, 1);
}

SystemInitArg SystemModuleTest::init_arg() {
  SystemInitArg a{};
  a.system_capset = system_capset{0, 0, 1, 1, 0, 1, 0, 1, log_capset{1, 1, 4}};
  std::strcpy(a.dev_info.version_prefix, "E");
  std::strcpy(a.dev_info.customer_version, "801");
  std::strcpy(a.dev_info.model_id, "QX4410B");
  std::strcpy(a.dev_info.app_version, "057");
  return a;
}

int SystemModuleTest::init(const SystemInitArg &arg) {
  SystemInitArg copy = arg;
  return cmd(SDK_CMD_SYSTEM_INIT, &copy);
}
