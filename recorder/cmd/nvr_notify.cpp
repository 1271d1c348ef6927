// The camera's own messages to the recorder: the login, the heartbeat packet
// and the signal level. Each is built as one queue element and leaves through
// the send queue.
#include <cstdio>
#include <cstring>
#include <string>

#include "msg_packet.h"
#include "notifications/device_login.pb-c.h"
#include "nvr_cmd.h"
#include "nvr_cmd_util.h"
#include "nvr_data.h"
#include "nvr_tx.h"
#include "signal_status.pb-c.h"
#include "system_cmd.h"
#include "system_param_types.h"
#include "utils_log.h"

namespace {

// The last six characters of the software version, behind a "v".
std::string login_version(const SystemDeviceInfo &info) {
  size_t n = strnlen(info.software, sizeof(info.software));
  std::string sw(info.software, n);
  return "v" + (n > 6 ? sw.substr(n - 6) : sw);
}

}  // namespace

int nvr_push_msg(int32_t code, const ProtobufCMessage *msg) {
  uint8_t element[NVR_MSG_ELEMENT_LEN];
  if (QorProto_Build_Msg_Pkg(element, code, msg) != 0) return -1;
  return NVR_message_push(element) == 0 ? 0 : -1;
}

int nvr_connect_status() {
  return g_NVR_tx_interface.get_status != nullptr ? g_NVR_tx_interface.get_status() : CONNECT_STATUS_LOST;
}

int NVR_cmd_device_login() {
  Kelvano__Messages__DeviceLogin login = KELVANO__MESSAGES__DEVICE_LOGIN__INIT;
  SystemDeviceInfo info{};
  std::string version;
  if (SDK_Cmd_Impl(SDK_CMD_SYSTEM_DEVICE_PARAM_GET, &info) == 0) {
    version = login_version(info);
    LOG_I("version:%s", version.c_str());
    login.dev_version = version.data();
  }
  return nvr_push_msg(MSG_CODE_DEVICE_LOGIN, &login.base);
}

int NVR_cmd_heartbeat() {
  uint8_t element[NVR_MSG_ELEMENT_LEN] = {};
  QorProto_Vop_MakePkgHead(element, 0, PKG_TYPE_HEARTBEAT);
  return NVR_message_push(element);
}

int NVR_cmd_link_signal_report(int level) {
  Kelvano__Messages__SignalState state = KELVANO__MESSAGES__SIGNAL_STATE__INIT;
  state.has_level = 1;
  state.level = static_cast<uint32_t>(level);
  return nvr_push_msg(MSG_CODE_SIGNAL_STATE, &state.base);
}
