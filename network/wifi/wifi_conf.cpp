// The configuration texts of the supplicant, the access point and the DHCP
// server, and the checks on the values that go into them.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "device_root.h"
#include "wifi_utils.h"

// Refuses bytes that would end a quoted text or start a new line in a configuration file. An empty
// text passes, and so do bytes from 0x80 up, so UTF-8 names are accepted.
bool wifi_value_ok(const char *value) {
  if (value == nullptr) return false;
  for (const char *p = value; *p != '\0'; ++p) {
    // Without the cast, a signed char of 0x80 or more would be negative and fail the 0x20 test.
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// An empty psk is valid and means an open network, but a null one is refused.
bool wifi_sta_info_ok(const char *ssid, const char *psk) {
  return ssid != nullptr && ssid[0] != '\0' && std::strlen(ssid) < 65 && wifi_value_ok(ssid) && psk != nullptr &&
         wifi_value_ok(psk);
}

bool wifi_ipv4_ok(const char *addr) {
  in_addr a{};
  return addr != nullptr && inet_pton(AF_INET, addr, &a) == 1;
}

// The opening quote of ssid is already in the text, so both branches must close it. ssid must not
// be null; a null or empty psk gives an open network.
std::string wifi_wpa_conf_text(const char *ssid, const char *psk) {
  std::string s = "ctrl_interface=/var/run/wpa_supplicant\nupdate_config=1\n\nnetwork={\n        ssid=\"";
  s += ssid;
  if (psk != nullptr && psk[0] != '\0') {
    s += "\"\n        psk=\"";
    s += psk;
    s += "\"\n";
  } else {
    s += "\"\n        key_mgmt=NONE\n        auth_alg=OPEN\n";
  }
  s += "        scan_ssid=1\n}\n";
  return s;
}

std::string wifi_hostapd_conf_text(const char *ifname, const char *ssid, const char *pwd) {
  const std::string i = ifname, n = ssid;
  if (pwd == nullptr || pwd[0] == '\0') {
    return "interface=" + i + "\nssid=" + n + "\nchannel=6\nhw_mode=g\nauth_algs=1\nwmm_enabled=0\n";
  }
  return "interface=" + i +
         "\nctrl_interface=/var/run/hostapd\nctrl_interface_group=0\ndriver=nl80211\nhw_mode=g\nssid=" + n +
         "\nchannel=1\nbeacon_int=100\nmacaddr_acl=0\nauth_algs=1\nignore_broadcast_ssid=0\n"
         "own_ip_addr=127.0.0.1\nwpa=2\nwpa_passphrase=" +
         pwd + "\nrsn_pairwise=TKIP CCMP";
}

std::string wifi_udhcpd_conf_text(const char *ifname, const char *apip) {
  const std::string ip = apip;
  const size_t dot = ip.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string net = ip.substr(0, dot + 1);
  return "start           " + net + "20\nend             " + net + "254\ninterface       " + ifname +
         "\nopt router\t\t" + ip + "\nopt dns\t\t\t" + net +
         "1\noption subnet\t255.255.255.0\nlease_file\t\t/tmp/udhcpd.leases\npidfile\t\t\t/tmp/udhcpd.pid\n"
         "option\tdomain\tlocal\noption\tlease\t864000";
}

int wifi_file_write(const char *camera_path, const std::string &text) {
  // "w" empties an existing file; "e" sets close-on-exec, so programs started meanwhile do not
  // inherit the descriptor.
  FILE *f = std::fopen(camd::root_path(camera_path).c_str(), "we");
  if (f == nullptr) return -1;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
  std::fclose(f);
  return 0;
}

// True for a directory too, since only the success of stat counts.
bool wifi_file_exists(const char *camera_path) {
  struct stat st {};
  return stat(camd::root_path(camera_path).c_str(), &st) == 0;
}
