/*
 * Asks the kernel for an interface's addresses and for the default gateway. The three IPv4 getters
 * differ only in the ioctl request and failure text they pass to one helper, which opens a socket
 * just for that call. The gateway comes from parsing the routing table, and the textual address
 * from walking the getifaddrs list. Nothing is kept between calls, and failures are printed on
 * standard output rather than logged.
 */
#include "net_utils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device_root.h"

namespace {

// One IPv4 address ioctl on ifname; NET_ADDR_NONE after printing what failed.
uint32_t if_query(const char *ifname, unsigned long request, const char *failure) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::printf("socket error\n");
    return NET_ADDR_NONE;
  }
  ifreq req{};
  if (ifname != nullptr) std::snprintf(req.ifr_name, sizeof(req.ifr_name), "%.15s", ifname);
  uint32_t addr = NET_ADDR_NONE;
  // A null name skips the ioctl but shares its failure path, so the socket is still closed below.
  if (ifname == nullptr || ioctl(fd, request, &req) < 0) {
    std::printf("%s\n", failure);
  } else {
    sockaddr_in sin{};
    // Address, netmask and broadcast replies share one union in ifreq, so reading ifr_addr serves
    // all three requests.
    std::memcpy(&sin, &req.ifr_addr, sizeof(sin));
    addr = sin.sin_addr.s_addr;
  }
  close(fd);
  return addr;
}

}  // namespace

uint32_t net_get_ip(const char *ifname) { return if_query(ifname, SIOCGIFADDR, "net_get_ip: ioctl SIOCGIFADDR"); }

uint32_t net_get_netmask(const char *ifname) {
  return if_query(ifname, SIOCGIFNETMASK, "net_get_netmask: ioctl SIOCGIFNETMASK");
}

uint32_t net_get_bcast(const char *ifname) {
  return if_query(ifname, SIOCGIFBRDADDR, "net_get_bcast: ioctl SIOCGIFNETMASK");
}

uint32_t net_get_gateway() {
  FILE *f = std::fopen(camd::root_path("/proc/net/route").c_str(), "re");
  if (f == nullptr) {
    std::printf("open fail\n");
    std::printf("INET (IPv4) not configured in this system.\n");
    return 0;
  }
  char line[130];
  uint32_t gateway = 0;
  bool header = true;
  while (std::fgets(line, sizeof(line), f) != nullptr) {
    if (header) {
      header = false;
      continue;
    }
    char iface[64] = {0};
    unsigned long dest = 0, gw = 0;
    unsigned int flags = 0;
    if (std::sscanf(line, "%63s\t%08lX\t%08lX\t%8X\t", iface, &dest, &gw, &flags) < 4) continue;
    std::printf("net_search_gateway:%s, %lX, %lX, %X\n", iface, dest, gw, flags);
    // Bit 1 is RTF_UP and bit 2 RTF_GATEWAY: flags 3 passes, while 1, a directly connected
    // network, does not.
    if ((flags & 1) && (flags & 2)) {
      gateway = uint32_t(gw);
      break;
    }
  }
  std::fclose(f);
  return gateway;
}

// An IPv4 entry ends the walk, but an IPv6 one does not, so a later IPv4 address overwrites it.
// The result alone does not prove that out was filled: an interface with only an fe80 address
// returns AF_INET6 and leaves out untouched.
int net_get_ipv6(const char *ifname, char *out, int) {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) {
    std::printf("getifaddrs\n");
    return -1;
  }
  int family = -1;
  for (ifaddrs *ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifname == nullptr || ifa->ifa_name == nullptr || std::strcmp(ifa->ifa_name, ifname) != 0) continue;
    if (ifa->ifa_addr == nullptr) continue;
    family = ifa->ifa_addr->sa_family;
    if (family == AF_INET) {
      auto *sin = reinterpret_cast<sockaddr_in *>(ifa->ifa_addr);
      if (out != nullptr) inet_ntop(AF_INET, &sin->sin_addr, out, NET_ADDR_TEXT_LEN);
      break;
    }
    if (family == AF_INET6) {
      char text[NET_ADDR_TEXT_LEN] = {0};
      auto *sin6 = reinterpret_cast<sockaddr_in6 *>(ifa->ifa_addr);
      inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof(text));
      if (std::strncmp(text, "fe80", 4) != 0 && out != nullptr) {
        std::memset(out, 0, NET_ADDR_TEXT_LEN);
        std::memcpy(out, text, sizeof(text));
      }
    }
  }
  freeifaddrs(list);
  return family;
}
