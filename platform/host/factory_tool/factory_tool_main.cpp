// Host stand-in of "/opt/ipnc/VD_Factory_Tools", the camera's factory tool as the
// firmware uses it for the boot-loader environment:
//   VD_Factory_Tools KEY          prints "KEY:VALUE" (nothing for an unknown key)
//   VD_Factory_Tools KEY VALUE    sets KEY; the next read sees VALUE
// It acts only inside $CAMD_ROOT and appends every call to
// $CAMD_ROOT/var/log/standins.log, each argument quoted as a shell would need.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device_root.h"
#include "flash_env_store.h"

namespace {

std::string quoted(const std::string &arg) {
  if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:/,+@%") ==
                          std::string::npos) {
    return arg;
  }
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void log_call(int argc, char **argv) {
  const std::string log = camd::root_path("/var/log/standins.log");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(log).parent_path(), ec);
  std::ofstream out(log, std::ios::app);
  out << "VD_Factory_Tools";
  for (int i = 1; i < argc; ++i) out << ' ' << quoted(argv[i]);
  out << '\n';
}

}  // namespace

int main(int argc, char **argv) {
  if (!camd::on_host()) {
    std::fprintf(stderr, "VD_Factory_Tools: CAMD_ROOT is not set; the host stand-in acts only inside a device root\n");
    return 2;
  }
  log_call(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: VD_Factory_Tools KEY [VALUE]\n");
    return 1;
  }
  const std::string key = argv[1];
  if (!camd::host::flash_env_key_valid(key)) {
    std::fprintf(stderr, "VD_Factory_Tools: bad key\n");
    return 1;
  }
  if (argc == 3) {
    if (!camd::host::flash_env_set(key, argv[2])) {
      std::fprintf(stderr, "VD_Factory_Tools: cannot write %s\n", camd::host::flash_env_file().c_str());
      return 1;
    }
    return 0;
  }
  if (auto value = camd::host::flash_env_get(key)) {
    std::printf("%s:%s\n", key.c_str(), value->c_str());
  }
  return 0;
}
