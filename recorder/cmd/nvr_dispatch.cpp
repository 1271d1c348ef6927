// Dispatch of the recorder's messages by their code. For now the table holds
// the one row the link needs to come up, the answer to the camera's login;
// the recorder's requests are logged and dropped without a reply.
#include <cstring>

#include "msg_packet.h"
#include "notifications/device_login.pb-c.h"
#include "nvr_cmd.h"
#include "nvr_data.h"
#include "nvr_tx.h"
#include "utils_log.h"

namespace {

using nvr_cmd_fn = int (*)(const uint8_t *body, int body_len, uint8_t *reply, int code);

// NVR_cmd_login_response: status 3 on success, 2 on a refusal.
int NVR_cmd_login_response(const uint8_t *body, int body_len, uint8_t *, int) {
  Kelvano__Messages__DeviceLoginResp *resp =
      kelvano__messages__device_login_resp__unpack(nullptr, static_cast<size_t>(body_len), body);
  if (resp == nullptr) return 0;
  if (resp->result == nullptr) {
    kelvano__messages__device_login_resp__free_unpacked(resp, nullptr);
    return 0;
  }
  int code = resp->result->code;
  LOG_I("login result: %d", code);
  if (code != 0) {
    LOG_W("device login failed !");
    g_NVR_tx_interface.set_status(CONNECT_STATUS_LOGIN_FAILED, nullptr);
  } else {
    LOG_W("device login successful ! type=%d port=%d", resp->type, static_cast<int>(resp->port));
    NVR_login_info_t info{resp->type == KELVANO__MESSAGES__PROTOCOL_TYPE__UDP ? 2 : 1, static_cast<int>(resp->port)};
    g_NVR_tx_interface.set_status(CONNECT_STATUS_LOGGED_IN, &info);
  }
  kelvano__messages__device_login_resp__free_unpacked(resp, nullptr);
  return 0;
}

struct nvr_cmd_row {
  int32_t code;
  nvr_cmd_fn handler;
};

constexpr nvr_cmd_row kCmdTable[] = {
    {MSG_CODE_DEVICE_LOGIN_RESP, NVR_cmd_login_response},
};

}  // namespace

int NVR_cmd_handle(const uint8_t *payload, int size) {
  static uint8_t reply[NVR_MSG_ELEMENT_LEN];  // only the receive thread dispatches
  if (payload == nullptr || size < MSG_CODE_HEAD_LEN) return -1;
  std::memset(reply, 0, sizeof(reply));
  int32_t code = msg_code_head_code(payload);
  LOG_W("msg_code: %d", code);
  for (const nvr_cmd_row &row : kCmdTable) {
    if (row.code != code || row.handler == nullptr) continue;
    int result = row.handler(payload + MSG_CODE_HEAD_LEN, size - MSG_CODE_HEAD_LEN, reply, code);
    if (result == 1) NVR_message_push(reply);
    return result;
  }
  return -1;
}
