// Dispatch of the recorder's messages by their code: twelve rows, searched in
// order. The camera never answers a code it has no row for.
#include <cstring>

#include "msg_code.h"
#include "nvr_cmd.h"
#include "nvr_data.h"
#include "nvr_handlers.h"
#include "nvr_upgrade.h"
#include "utils_log.h"

namespace {

using nvr_cmd_fn = int (*)(const uint8_t *body, int body_len, uint8_t *reply, int code);

struct nvr_cmd_row {
  int32_t code;
  nvr_cmd_fn handler;
};

constexpr nvr_cmd_row kCmdTable[] = {
    {MSG_CODE_START_LIVE_STREAM, NVR_cmd_start_stream},         // row 0
    {MSG_CODE_STOP_LIVE_STREAM, NVR_cmd_stop_stream},           // row 1
    {MSG_CODE_REQUEST_KEY_FRAME, NVR_request_key_frame},        // row 2
    {MSG_CODE_SET_SYSTEM_TIME, NVR_cmd_sync_time},              // row 3
    {MSG_CODE_DEVICE_LOGIN_RESP, NVR_cmd_login_response},       // row 4
    {MSG_CODE_CAMERA_UPGRADE, NVR_cmd_upgrade_handle},          // row 5
    {MSG_CODE_SET_CAM_MOTION_DETECT, NVR_cmd_motionparam_set},  // row 6
    {MSG_CODE_SET_MIC_VOLUME, NVR_cmd_micparam_set},            // row 7
    {MSG_CODE_SET_VIDEO_IMAGE, NVR_cmd_videoImageParam_set},    // row 8
    {MSG_CODE_SET_ANTI_FLICKER_MODE, NVR_cmd_Ntsc_Pal_set},     // row 9
    {MSG_CODE_DELETE_PAIRING, NVR_cmd_Delete_Pairing},          // row 10
    {MSG_CODE_SET_WIFI_PARAM, NVR_cmd_wifiParam_set},           // row 11
};
static_assert(sizeof(kCmdTable) / sizeof(kCmdTable[0]) == 12);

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
