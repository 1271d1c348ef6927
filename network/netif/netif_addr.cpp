/*
 * Answers questions about one named interface by ioctl. Each query puts the name into an ifreq,
 * opens a short-lived IPv4 socket that closes on return, and turns the kernel's reply into text or
 * a link bit. Nothing is kept between calls, so each one reads the current state.
 */
#include "netif_addr.h"

#include <arpa/inet.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "utils_log.h"

namespace {

// A socket closed when it goes out of scope.
class Sock {
 public:
  // SOCK_CLOEXEC keeps the descriptor out of programs started by exec while a query runs.
  explicit Sock(int type) : fd_(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
  ~Sock() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice.
  Sock(const Sock &) = delete;
  Sock &operator=(const Sock &) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool make_request(const char *name, ifreq *req) {
  if (name == nullptr) return false;
  // Zeroing first supplies the terminator: strncpy copies at most IFNAMSIZ - 1 bytes, so a longer
  // name is cut and the last byte stays 0.
  std::memset(req, 0, sizeof *req);
  std::strncpy(req->ifr_name, name, IFNAMSIZ - 1);
  return true;
}

// An IPv4 address query (SIOCGIFADDR, SIOCGIFNETMASK) into dotted text.
int addr_query(const char *name, unsigned long request, char *out, bool log_socket) {
  ifreq req;
  if (out == nullptr || !make_request(name, &req)) return -1;
  Sock s(SOCK_STREAM);
  if (s.fd() < 0) {
    if (log_socket) LOG_E("socket error");
    return -1;
  }
  if (ioctl(s.fd(), request, &req) != 0) return -1;
  sockaddr_in sin;
  std::memcpy(&sin, &req.ifr_addr, sizeof sin);
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text) == nullptr) return -1;
  std::snprintf(out, NETIF_TEXT_LEN, "%s", text);
  return 0;
}

}  // namespace

int netif_ipaddr_get(const char *name, char *out) { return addr_query(name, SIOCGIFADDR, out, false); }

int netif_mask_get(const char *name, char *out) { return addr_query(name, SIOCGIFNETMASK, out, true); }

int netif_macaddr_get(const char *name, char *out) {
  ifreq req;
  if (out == nullptr || !make_request(name, &req)) return 3;
  Sock s(SOCK_DGRAM);
  if (s.fd() < 0) return 2;
  if (ioctl(s.fd(), SIOCGIFHWADDR, &req) != 0) return 3;
  // Read as unsigned: a signed char 0xC0 would be sign-extended and print as ffffffc0 instead of
  // c0.
  const auto *m = reinterpret_cast<const unsigned char *>(req.ifr_hwaddr.sa_data);
  std::snprintf(out, NETIF_TEXT_LEN, "%02x%02x%02x%02x%02x%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return 0;
}

int netif_link_get(const char *name) {
  ifreq req;
  if (!make_request(name, &req)) return -1;
  Sock s(SOCK_STREAM);
  if (s.fd() < 0) return -1;
  ethtool_value value{};
  value.cmd = ETHTOOL_GLINK;
  // The kernel writes its answer through this pointer, so value must outlive the ioctl.
  req.ifr_data = reinterpret_cast<char *>(&value);
  if (ioctl(s.fd(), SIOCETHTOOL, &req) != 0) return -1;
  return value.data != 0 ? 1 : 0;
}
