// Whether the Wi-Fi link is up, what the supplicant and smart-config
// configurations hold, and the signal level.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "device_root.h"
#include "netif_addr.h"
#include "netif_dhcp.h"
#include "network_text.h"
#include "prog_run.h"
#include "utils_log.h"
#include "wifi_utils.h"
#include "wireless.h"

namespace {

// Bytes of command output looked at.
constexpr size_t kOutMax = 256;
// The buffer that uses this is one byte longer and zeroed, so a name of full length still ends in
// a zero.
constexpr size_t kEssidMax = 256;

// The first lines (at most kOutMax bytes) of a program's output; false when
// it cannot run.
bool head_of(const camd::prog_args &argv, int lines, std::string *out) {
  std::string text;
  if (camd::prog_run(argv, &text) < 0) return false;
  size_t end = 0;
  // Each round moves end just past one more line break. For "a\nb\n" and one line, end becomes 2
  // and "a\n" is kept. A text with fewer lines is taken whole, up to the byte limit.
  for (int i = 0; i < lines && end != std::string::npos; ++i) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  *out = text.substr(0, std::min(end == std::string::npos ? text.size() : end, kOutMax));
  return true;
}

// The text between the first two double quotes of text ("" when none).
std::string quoted(const std::string &text) {
  const size_t a = text.find('"');
  if (a == std::string::npos) return "";
  const size_t b = text.find('"', a + 1);
  if (b == std::string::npos) return "";
  return text.substr(a + 1, b - a - 1);
}

// Cuts src to size - 1 characters and always ends it with a zero. The test comes first because a
// negative size would turn into a huge unsigned one.
void copy_out(char *dst, int size, const std::string &src) {
  if (size <= 0) return;
  std::snprintf(dst, static_cast<size_t>(size), "%s", src.c_str());
}

// The socket closed when it goes out of scope.
struct Fd {
  // May be negative when socket failed; the destructor then has nothing to close. Otherwise each
  // early return in wifi_status_get_func closes the socket through it.
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// Asks the driver for the current ssid and the operating mode, then judges by mode: an access
// point needs only an address, while a station needs the right ssid and an address from DHCP.
int wifi_status_get_func(const char *ssid) {
  if (ssid == nullptr) return -1;
  const std::string ifname = wifi_dev_name();
  Fd s{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return -1;
  char essid[kEssidMax + 1] = {};
  iwreq req{};
  // Copying at most IFNAMSIZ - 1 characters into a zeroed request keeps the name terminated.
  std::strncpy(req.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
  req.u.essid.pointer = essid;
  req.u.essid.length = kEssidMax;
  if (wireless_ioctl(s.fd, SIOCGIWESSID, &req) != 0) return -1;
  // A fresh request, because the members of u share storage: the mode would otherwise be read from
  // a request still holding the ssid pointer.
  iwreq mode_req{};
  std::strncpy(mode_req.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
  if (wireless_ioctl(s.fd, SIOCGIWMODE, &mode_req) != 0) return -1;
  const int mode = static_cast<int>(mode_req.u.mode);
  // No ssid, or mode 0 (automatic), means the interface has neither joined nor opened a network.
  if (essid[0] == '\0' || mode <= 0) return 0;
  char ip[NETIF_TEXT_LEN] = {};
  const bool has_ip = netif_ipaddr_get(ifname.c_str(), ip) == 0;
  if (mode == IW_MODE_MASTER) return has_ip ? 1 : 0;
  if (mode == IW_MODE_INFRA) {
    const char *placeholder = netif_dhcp_placeholder(netif_net_tools_get());
    // An address containing the DHCP client's placeholder is one set without a lease, so it does
    // not count as connected.
    return std::strcmp(essid, ssid) == 0 && has_ip && std::strstr(ip, placeholder) == nullptr ? 1 : 0;
  }
  return 0;
}

int Wifi_status_get(int type, const char *ssid) {
  if (ssid == nullptr) return -1;
  const std::string ifname = wifi_dev_name();
  std::string iw, ifc;
  // The ssid is on iwconfig's first line. Four lines of ifconfig reach the flags line with RUNNING
  // even when an inet6 line stands before it.
  if (!head_of({"iwconfig", ifname}, 1, &iw) || !head_of({"ifconfig", ifname}, 4, &ifc)) {
    LOG_E("Fail to popen");
    return -1;
  }
  if (iw.find("ESSID") == std::string::npos || iw.find(ssid) == std::string::npos ||
      ifc.find("RUNNING") == std::string::npos)
    return 0;
  // For the access point both daemons must run: hostapd for the radio side and udhcpd to give
  // clients their addresses.
  if (type == E_NETWORK_MODE_WIFI_AP)
    return wifi_check_proc_status("udhcpd") == 0 && wifi_check_proc_status("hostapd") == 0 ? 1 : 0;
  if (type == E_NETWORK_MODE_WIFI_STA) {
    const int net_tools = netif_net_tools_get();
    return wifi_check_proc_status(netif_dhcp_client(net_tools)) == 0 &&
                   wifi_check_proc_status("wpa_supplicant") == 0 && ifc.find("inet addr") != std::string::npos &&
                   ifc.find(netif_dhcp_placeholder(net_tools)) == std::string::npos
               ? 1
               : 0;
  }
  return 0;
}

int wifi_wpa_conf_parse(char *ssid, char *psk, int size) {
  if (ssid == nullptr || psk == nullptr || size <= 0) return -1;
  std::ifstream in(camd::root_path(WIFI_WPA_CONF));
  std::string line, fifth, sixth;
  for (int n = 1; n <= 6 && std::getline(in, line); ++n) {
    if (n == 5) fifth = line.substr(0, kOutMax);
    if (n == 6) sixth = line.substr(0, kOutMax);
  }
  copy_out(ssid, size, quoted(fifth));
  copy_out(psk, size, quoted(sixth));
  return 0;
}

// Goes by the words in each line, not by position. A line such as scan_ssid=1 is collected too but
// does no harm, since it has no quotes and quoted takes the first quoted text.
int wifi_get_Smart_Info(char *ssid, char *psk, int size) {
  if (ssid == nullptr || psk == nullptr || size <= 0) return -1;
  std::ifstream in(camd::root_path(WIFI_SMART_RESULT));
  if (!in) {
    LOG_E("Fail to popen");
    return -1;
  }
  // The lines that "grep ssid" and "grep psk" would print.
  std::string line, ssid_lines, psk_lines;
  while (std::getline(in, line)) {
    if (line.find("ssid") != std::string::npos) ssid_lines += line + "\n";
    if (line.find("psk") != std::string::npos) psk_lines += line + "\n";
  }
  ssid_lines = ssid_lines.substr(0, kOutMax);
  psk_lines = psk_lines.substr(0, kOutMax);
  // Without a matching line the caller's buffer is left alone, so callers should clear it
  // beforehand.
  if (ssid_lines.find("ssid") != std::string::npos) copy_out(ssid, size, quoted(ssid_lines));
  if (psk_lines.find("psk") != std::string::npos) copy_out(psk, size, quoted(psk_lines));
  return 0;
}

int wifi_signal_get(int *dbm) {
  if (dbm == nullptr) return -1;
  std::string text;
  if (camd::prog_run({WIFI_IWCONFIG_PROG, wifi_dev_name()}, &text) < 0) {
    LOG_E("Fail to popen");
    return -1;
  }
  const size_t at = text.find("Signal");
  if (at == std::string::npos) return -1;
  const size_t line_end = text.find('\n', at);
  // Cut at the end of the Signal line, so that a "/100" further down is not taken for this value.
  const std::string from = text.substr(at, std::min(line_end == std::string::npos ? text.size() : line_end - at,
                                                    kOutMax));
  // Needed because sscanf already counts one value at the number: "Signal level=-60 dBm" would
  // pass the next check with n = -60.
  if (from.find("/100") == std::string::npos) return -1;
  int n = 0;
  // Percent then maps onto -100 to -50 dBm: 70 gives 70 / 2 - 100 = -65, and 71 gives the same
  // through integer division. Values at or beyond either end are held at -100 and -50.
  if (std::sscanf(from.c_str(), "Signal level=%d/100  Noise level%*s", &n) < 1) return -1;
  *dbm = n <= 0 ? -100 : n >= 100 ? -50 : n / 2 - 100;
  return 0;
}
