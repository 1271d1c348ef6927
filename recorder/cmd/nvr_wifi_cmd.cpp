// The recorder's Wi-Fi setting, answered with its result (code 30).
#include <cstring>

#include "commands/set_wifi.pb-c.h"
#include "msg_code.h"
#include "msg_packet.h"
#include "network_cmd.h"
#include "nvr_cmd_util.h"
#include "nvr_handlers.h"

namespace {

// Copies at most size - 1 characters and a terminator; an absent text stays empty.
void copy_text(char *dst, size_t size, const char *src) {
  if (src == nullptr) return;
  size_t n = strnlen(src, size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

int NVR_cmd_wifiParam_set(const uint8_t *body, int body_len, uint8_t *reply, int) {
  auto m = nvr_unpack<Kelvano__Messages__SetWifiParam>(kelvano__messages__set_wifi_param__descriptor, body, body_len);
  if (!m) return -1;
  network_wifi_info wifi{};
  copy_text(wifi.ssid, sizeof(wifi.ssid), m->ssid);
  copy_text(wifi.pwd, sizeof(wifi.pwd), m->passwd);
  const int ret = SDK_Cmd_Impl(SDK_CMD_NETWORK_STA_WIFIINFO_SET, &wifi);
  std::memset(&wifi, 0, sizeof(wifi));  // the password leaves no copy behind
  Kelvano__Messages__Error result = KELVANO__MESSAGES__ERROR__INIT;
  result.has_code = 1;
  result.code =
      ret == 0 ? KELVANO__MESSAGES__ERROR__ERROR_CODE__SUCCESS : KELVANO__MESSAGES__ERROR__ERROR_CODE__UNKNOWN_ERROR;
  Kelvano__Messages__SetWifiParamResp resp = KELVANO__MESSAGES__SET_WIFI_PARAM_RESP__INIT;
  resp.result = &result;
  if (QorProto_Build_Msg_Pkg(reply, MSG_CODE_SET_WIFI_PARAM_RESP, &resp.base) != 0) return -1;
  return 1;
}
