// Slots 24, 31, 32 and 41: the Wi-Fi scan list, the station settings and the
// uplink test.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "network_cmd.h"
#include "ops_bus.h"
#include "ops_slots.h"

namespace factory_ops {

namespace {

// SSID and password as the tool sets them.
constexpr size_t kWifiFieldChars = 31;
// The longest SSID text put into the scan list.
constexpr size_t kListSsidChars = 63;
// The scan list text never runs past this many characters.
constexpr size_t kListTextChars = 1023;

// Splits "ssid@password": "@@" in either part stands for one "@"; the first
// single "@" ends the SSID; in the password an "@" before another character is
// dropped.
void split_wifi_value(const char *value, int length, std::string &ssid, std::string &pwd) {
  // In the SSID part a doubled "@" gives one "@", so "a@@b@c@@d" splits into "a@b" and "c@d". A
  // value with no single "@" becomes all SSID and leaves the password empty.
  int i = 0;
  for (; i < length; i++) {
    if (value[i] != '@') {
      ssid += value[i];
    } else if (i + 1 < length && value[i + 1] == '@') {
      ssid += '@';
      i++;
    } else {
      // Steps past the separator, so that the second loop starts on the password's first
      // character.
      i++;
      break;
    }
  }
  for (; i < length; i++) {
    // An "@" that is the last character fails this test and is kept, while "p@q" loses its "@" and
    // gives "pq".
    if (value[i] == '@' && i + 1 < length) {
      if (value[i + 1] == '@') {
        pwd += '@';
        i++;
      }
      continue;
    }
    pwd += value[i];
  }
  // The cut comes after unescaping, so a doubled "@" counts as one of the 31 characters.
  if (ssid.size() > kWifiFieldChars) ssid.resize(kWifiFieldChars);
  if (pwd.size() > kWifiFieldChars) pwd.resize(kWifiFieldChars);
}

}  // namespace

// Passes as soon as sscanf fills the SSID, so "home" alone gives 1. An empty value or one that
// starts with "@" gives 0. Nothing is stored.
int OnCheckWifiInfo(TlibSession *session, const char *value) {
  if (session == nullptr || value == nullptr) return 0;
  char ssid[kWifiFieldChars + 1] = {};
  char pwd[kWifiFieldChars + 1] = {};
  return std::sscanf(value, "%31[^@]%*[@]%31[^@]", ssid, pwd) > 0 ? 1 : 0;
}

// Builds the count followed by "@ssid@quality" for each entry, for example "2@Home@70@Shop@40".
int OnGetWifiInfo(TlibSession *session, char *out, int size) {
  if (session == nullptr || out == nullptr || size < 1) return 0;
  network_wifi_list list{};
  if (!OPS_BUS(SDK_CMD_NETWORK_WIFI_LIST_GET, &list)) return 0;
  if (list.ssid_num <= 0) {
    LOG_E("total wifi ssid num %d", list.ssid_num);
    return 0;
  }
  const int count = list.ssid_num > NETWORK_WIFI_LIST_MAX ? NETWORK_WIFI_LIST_MAX : list.ssid_num;
  // This is the reported total, so it can be larger than the number of entries that follow when
  // the array or the text limit cuts the list.
  std::string text = std::to_string(list.ssid_num);
  const size_t limit = std::min(kListTextChars, static_cast<size_t>(size) - 1);
  for (int k = 0; k < count; k++) {
    const network_wifi_list_item &ap = list.items[k];
    // strnlen bounds the copy, so an SSID that fills its array without a terminator is not read
    // past its end.
    std::string ssid(ap.ssid, strnlen(ap.ssid, std::min(sizeof ap.ssid, kListSsidChars)));
    const size_t at = ssid.find('@');
    if (at != std::string::npos) ssid.insert(at, 1, '@');
    const std::string entry = "@" + ssid + "@" + std::to_string(ap.quality);
    // An entry goes in whole or not at all, and the first one that does not fit ends the list.
    if (text.size() + entry.size() > limit) break;
    text += entry;
  }
  // Only the count itself can still be too long here: with size 2, a count of 12 is cut to "1".
  // The copy below then fits with its terminator.
  if (text.size() > limit) text.resize(limit);
  std::memcpy(out, text.c_str(), text.size() + 1);
  LOG_I("strMsg %s", out);
  return 1;
}

int OnSetWifiInfo(TlibSession *session, const char *value, int length) {
  if (session == nullptr || value == nullptr || length < 0) return 0;
  std::string ssid, pwd;
  split_wifi_value(value, length, ssid, pwd);
  LOG_I("new ssid: %s", ssid.c_str());
  network_wifi_info info{};
  SDK_Cmd_Impl(SDK_CMD_NETWORK_STA_WIFIINFO_GET, &info);
  // The comparisons and log lines below read these fields as C strings, so both are terminated
  // first.
  info.ssid[sizeof info.ssid - 1] = '\0';
  info.pwd[sizeof info.pwd - 1] = '\0';
  // Settings are written only when one of the two differs. The structure read above goes back with
  // just these fields replaced.
  if (ssid != info.ssid || pwd != info.pwd) {
    LOG_W("station ssid %s -> %s", info.ssid, ssid.c_str());
    std::snprintf(info.ssid, sizeof info.ssid, "%s", ssid.c_str());
    std::snprintf(info.pwd, sizeof info.pwd, "%s", pwd.c_str());
    SDK_Cmd_Impl(SDK_CMD_NETWORK_STA_WIFIINFO_SET, &info);
  }
  return 1;
}

// On a Wi-Fi station link this reports module 3 and the signal. Otherwise module is 0, 1 or 2 from
// the LTE state, and the SIM, dial and signal fields are filled only as far as that state allows;
// the rest keep the caller's values.
int OnTest4G(TlibSession *session, FactureTest4GInfo *out) {
  if (session == nullptr || out == nullptr) return 0;
  int32_t mode = 0;
  if (!OPS_BUS(SDK_CMD_NETWORK_MODE_GET, &mode)) mode = 0;
  LOG_W("net_mode: %d", mode);
  if (mode == E_NETWORK_MODE_WIFI_STA) {
    int32_t signal = 0;
    OPS_BUS(SDK_CMD_NETWORK_WIFI_SIGNAL_GET, &signal);
    LOG_D("signal: %d", signal);
    out->module = 3;
    out->signal = signal;
    return 1;
  }
  network_lte_info lte{};
  if (!OPS_BUS(SDK_CMD_NETWORK_LTE_INFO_GET, &lte)) return 0;
  if (lte.module_state != 2) {
    out->module = lte.module_state == 1 ? 1 : 0;
    return 1;
  }
  out->module = 2;
  if (lte.sim_state == 1) {
    out->sim = 1;
    out->signal = lte.signal;
    // The dial codes are renumbered: 2 becomes 3, and values other than 0, 1 and 2 become 2.
    switch (lte.dial_state) {
      case 0: out->dial = 0; break;
      case 1: out->dial = 1; break;
      case 2: out->dial = 3; break;
      default: out->dial = 2; break;
    }
  } else {
    out->sim = lte.sim_state == 2 ? 2 : 0;
  }
  return 1;
}

}  // namespace factory_ops
