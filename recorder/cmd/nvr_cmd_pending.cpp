// Stand-ins of the command side until it is built: messages from the recorder
// are logged and ignored, and the callbacks registered with other modules do
// nothing. Whoever builds the command handlers replaces this file.
#include "nvr_cmd.h"
#include "utils_log.h"

int NVR_cmd_handle(const uint8_t *payload, int size) {
  if (payload == nullptr || size < 8) return -1;
  int32_t code = static_cast<int32_t>(payload[0] | payload[1] << 8 | payload[2] << 16 | payload[3] << 24);
  LOG_W("msg_code: %d", code);
  return -1;
}

void NVR_on_btn_status(int event, int) { LOG_W("NVR_on_btn_status type: %d", event); }
void NVR_alarm_cb(int, int, uint32_t, int) {}
void NVR_alarm_area_cb(camera_motion_area_info) {}
