// The upgrade's messages: START and END from the recorder (message code 9),
// the answer to START and the camera's two reports.
#include <cstdint>
#include <vector>

#include "commands/camera_upgrade.pb-c.h"
#include "msg_enum.h"
#include "msg_packet.h"
#include "nvr_data.h"
#include "nvr_upgrade.h"
#include "utils_log.h"

namespace {

int push_message(int32_t code, const ProtobufCMessage *msg) {
  uint8_t element[NVR_MSG_ELEMENT_LEN];
  if (QorProto_Build_Msg_Pkg(element, code, msg) != 0) return -1;
  return NVR_message_push(element);
}

}  // namespace

int NVR_cmd_upgrade_handle(const uint8_t *body, int body_len, uint8_t *reply, int) {
  if (body_len < 0 || (body == nullptr && body_len > 0)) return -1;
  Kelvano__Messages__CameraUpgrade *m = kelvano__messages__camera_upgrade__unpack(nullptr, size_t(body_len), body);
  if (m == nullptr) return -1;
  // Any type but START (a number outside the enum too) is the END.
  if (msg_enum_value(m->type) != KELVANO__MESSAGES__UPGRADE_TYPE__UPGRADE_SEND_START) {
    LOG_I("version:%s md5:%s", m->version ? m->version : "", m->md5 ? m->md5 : "");
    NVR_Upgrade_Start(m->version, m->md5);
    kelvano__messages__camera_upgrade__free_unpacked(m, nullptr);
    return 0;
  }
  // The wire's sizes are unsigned: one above the int range is refused like
  // any other size out of range.
  int packet_len = m->packet_len > INT32_MAX ? -1 : int(m->packet_len);
  int file_size = m->file_size > INT32_MAX ? -1 : int(m->file_size);
  kelvano__messages__camera_upgrade__free_unpacked(m, nullptr);
  int r = NVR_Upgrade_Init(packet_len, file_size);

  Kelvano__Messages__Error result = KELVANO__MESSAGES__ERROR__INIT;
  result.has_code = 1;
  result.code =
      r != 0 ? KELVANO__MESSAGES__ERROR__ERROR_CODE__UNKNOWN_ERROR : KELVANO__MESSAGES__ERROR__ERROR_CODE__SUCCESS;
  Kelvano__Messages__CameraUpgradeResp resp = KELVANO__MESSAGES__CAMERA_UPGRADE_RESP__INIT;
  resp.has_type = 1;
  resp.type = KELVANO__MESSAGES__UPGRADE_TYPE__UPGRADE_SEND_START;
  resp.result = &result;
  if (reply == nullptr || QorProto_Build_Msg_Pkg(reply, MSG_CODE_CAMERA_UPGRADE_RESP, &resp.base) != 0) return -1;
  return 1;
}

int NVR_cmd_upgrade_result_report(int code) {
  Kelvano__Messages__Error result = KELVANO__MESSAGES__ERROR__INIT;
  result.has_code = 1;
  result.code = static_cast<Kelvano__Messages__Error__ErrorCode>(code);
  Kelvano__Messages__CameraUpgradeResp resp = KELVANO__MESSAGES__CAMERA_UPGRADE_RESP__INIT;
  resp.result = &result;
  return push_message(MSG_CODE_UPGRADE_RESULT, &resp.base);
}

int NVR_cmd_upgrade_lostpkt_report(int count, const uint32_t *numbers) {
  if (count < 0 || count > NVR_UPGRADE_LOST_MAX || (numbers == nullptr && count > 0)) return -1;
  std::vector<uint32_t> copy(numbers, numbers + count);
  Kelvano__Messages__CameraUpgradePktLostInfo info = KELVANO__MESSAGES__CAMERA_UPGRADE_PKT_LOST_INFO__INIT;
  info.n_pkt_array = size_t(count);
  info.pkt_array = copy.data();
  return push_message(MSG_CODE_UPGRADE_PKT_LOST_INFO, &info.base);
}
