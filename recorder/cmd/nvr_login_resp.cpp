// The recorder's answer to the camera's login: status 3 (logged in) with the
// protocol and port on success, status 2 on a refusal. The token is not used.
#include "msg_enum.h"
#include "notifications/device_login.pb-c.h"
#include "nvr_cmd_util.h"
#include "nvr_handlers.h"
#include "nvr_tx.h"
#include "utils_log.h"

int NVR_cmd_login_response(const uint8_t *body, int body_len, uint8_t *, int) {
  auto resp =
      nvr_unpack<Kelvano__Messages__DeviceLoginResp>(kelvano__messages__device_login_resp__descriptor, body, body_len);
  if (!resp || resp->result == nullptr) return 0;
  // The enum fields as the numbers they carry: any number may arrive.
  const int32_t code = msg_enum_value(resp->result->code);
  const int32_t type = msg_enum_value(resp->type);
  LOG_I("login result: %d", code);
  if (code != 0) {
    LOG_W("device login failed !");
    g_NVR_tx_interface.set_status(CONNECT_STATUS_LOGIN_FAILED, nullptr);
  } else {
    LOG_W("device login successful ! type=%d port=%d", type, static_cast<int>(resp->port));
    NVR_login_info_t info{type == KELVANO__MESSAGES__PROTOCOL_TYPE__UDP ? 2 : 1, static_cast<int>(resp->port)};
    g_NVR_tx_interface.set_status(CONNECT_STATUS_LOGGED_IN, &info);
  }
  return 0;
}
