// The wired MAC address: the flash-environment key "mac", or on a first boot a
// random one that is stored there for every later boot.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>

#include "exec_cmd.h"
#include "flashenv.h"
#include "prog_run.h"
#include "utils_log.h"
#include "wall_clock.h"
#include "wired_handle.h"

namespace {

constexpr const char *kMacKey = "mac";
// The value of a board whose MAC was never written.
constexpr const char *kUnsetMac = "mac:00:11:22:33:44:55";
constexpr int kMacLen = 17;

// Six groups of two hex digits joined by ':'.
bool mac_text_valid(const char *mac) {
  if (std::strlen(mac) != kMacLen) return false;
  for (int i = 0; i < kMacLen; ++i) {
    const bool colon = i % 3 == 2;
    if (colon ? mac[i] != ':' : std::isxdigit(static_cast<unsigned char>(mac[i])) == 0) return false;
  }
  return true;
}

}  // namespace

void wired_rand_mac(char *out, int size) {
  if (out == nullptr || size < kMacLen + 1) return;
  std::minstd_rand generator(static_cast<unsigned>(camd::wall_timeval().tv_usec));
  char digits[32];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(generator()) % 999999999999ull);
  while (std::strlen(digits) < 12) std::strcat(digits, "0");
  digits[1] = '0';
  std::snprintf(out, static_cast<size_t>(size), "%.2s:%.2s:%.2s:%.2s:%.2s:%.2s", digits, digits + 2, digits + 4,
                digits + 6, digits + 8, digits + 10);
  LOG_I("########## RAND sLineMac = %s ", out);
}

void wired_mac_setup() {
  char text[64] = {};
  if (vd_api_flashenv_read(kMacKey, text, sizeof text, 0) <= 0) return;
  char mac[64] = {};
  if (std::strcmp(text, kUnsetMac) == 0) {
    LOG_W("vd_api_flashenv_read %s, not set!", text);
    wired_rand_mac(mac, sizeof mac);
    vd_api_flashenv_write(kMacKey, mac, 0, 0);
  } else {
    const char *value = flashenv_value(kMacKey, text);
    std::snprintf(mac, sizeof mac, "%s", value != nullptr ? value : "");
    LOG_W("vd_api_flashenv_read mac=%s, strResult=%s", mac, text);
  }
  if (!mac_text_valid(mac)) return;
  if (exec_cmd("ifconfig eth0 down") != 0) LOG_E("ifconfig eth0 down error");
  // The MAC is checked above; it still reaches the program as one argument.
  if (camd::prog_run({"ifconfig", "eth0", "hw", "ether", mac}) < 0) {
    char cmd[96];
    std::snprintf(cmd, sizeof cmd, "ifconfig eth0 hw ether %s", mac);
    LOG_E("%s error", cmd);
  }
}
