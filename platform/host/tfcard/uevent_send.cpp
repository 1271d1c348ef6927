// uevent_send HEADER [KEY=VALUE ...]: writes one kernel object event into the
// hot-plug event socket of the device root (CAMD_ROOT), as the kernel would
// broadcast it: the header and the fields, each ended by a NUL. Exit status 0
// when it was delivered, 1 when nobody listens, 2 for bad arguments.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "device_root.h"
#include "uevent_host.h"

int main(int argc, char **argv) {
  if (argc < 2 || !camd::on_host()) {
    std::fprintf(stderr, "usage: CAMD_ROOT=ROOT uevent_send HEADER [KEY=VALUE ...]\n");
    return 2;
  }
  std::string event;
  for (int i = 1; i < argc; ++i) {
    event += argv[i];
    event += '\0';
  }
  if (uevent_send(event.data(), event.size()) != 0) {
    std::fprintf(stderr, "uevent_send: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
