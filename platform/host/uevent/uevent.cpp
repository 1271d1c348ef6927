// The host's hot-plug event source: a Unix datagram socket in the device root.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "device_root.h"
#include "uevent_host.h"

namespace {

bool socket_address(sockaddr_un *addr) {
  const std::string path = camd::root_path(UEVENT_HOST_SOCKET);
  // The equal case is refused too, because the copy below needs one more byte for the closing NUL.
  // With Linux's 108-byte sun_path, a path of 107 bytes fits and one of 108 fails.
  if (path.size() >= sizeof addr->sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

int uevent_open(int rcvbuf) {
  sockaddr_un addr;
  if (!socket_address(&addr)) return -1;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(addr.sun_path).parent_path(), ec);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  // bind() refuses a path that already exists, so a socket file left by an earlier opener has to
  // go first.
  unlink(addr.sun_path);
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    // close() may overwrite errno, so the cause of the bind failure is kept across it for the
    // caller.
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int uevent_send(const char *event, size_t len) {
  sockaddr_un addr;
  if (event == nullptr || !socket_address(&addr)) return -1;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // With flags 0 this blocks while the listener's receive queue is full.
  const ssize_t n = sendto(fd, event, len, 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  const int e = errno;
  close(fd);
  errno = e;
  return n == static_cast<ssize_t>(len) ? 0 : -1;
}
