// The wireless queries on the host. The interface itself must exist in the
// caller's network namespace (the kernel is asked); what it is associated
// with comes from the Wi-Fi air model in the device root:
// "/var/lib/wifi-air/link.<interface>" (lines mode=, ssid=, bssid=, pid=),
// kept by the wpa_supplicant and hostapd stand-ins. The association counts
// only while the program that made it runs. Without one the interface
// answers as the chip's driver does when idle: mode auto, no ESSID.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "device_root.h"
#include "wireless.h"

namespace {

struct Link {
  std::string mode;
  std::string ssid;
};

// A process that runs (an ended one waiting to be reaped does not).
bool alive(const std::string &pid) {
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(") ");
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

bool link_read(const char *ifname, Link *link) {
  const std::string name(ifname, strnlen(ifname, IFNAMSIZ));
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return false;
  std::ifstream in(camd::root_path("/var/lib/wifi-air/link." + name));
  std::string line, pid;
  while (std::getline(in, line)) {
    if (line.rfind("mode=", 0) == 0) link->mode = line.substr(5);
    if (line.rfind("ssid=", 0) == 0) link->ssid = line.substr(5);
    if (line.rfind("pid=", 0) == 0) pid = line.substr(4);
  }
  return alive(pid);
}

}  // namespace

int wireless_ioctl(int fd, unsigned long request, struct iwreq *req) {
  if (req == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (request != SIOCGIWESSID && request != SIOCGIWMODE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, req->ifr_name, IFNAMSIZ);
  ifr.ifr_name[IFNAMSIZ - 1] = '\0';
  if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) return -1;

  Link link;
  const bool associated = link_read(ifr.ifr_name, &link);
  if (request == SIOCGIWMODE) {
    req->u.mode = !associated ? IW_MODE_AUTO : link.mode == "master" ? IW_MODE_MASTER : IW_MODE_INFRA;
    return 0;
  }
  const std::string essid = associated ? link.ssid : "";
  if (req->u.essid.pointer == nullptr || req->u.essid.length < essid.size()) {
    errno = E2BIG;
    return -1;
  }
  std::memcpy(req->u.essid.pointer, essid.data(), essid.size());
  req->u.essid.length = static_cast<__u16>(essid.size());
  req->u.essid.flags = associated ? 1 : 0;
  return 0;
}
