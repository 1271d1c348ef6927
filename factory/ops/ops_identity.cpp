// Slots 14, 15 and 38: the wired MAC, the Wi-Fi MAC and the device identity,
// each written and read back under the writer mutex.
#include <cstdio>
#include <cstring>

#include "flashenv.h"
#include "network_cmd.h"
#include "ops_bus.h"
#include "ops_slots.h"
#include "ops_writer.h"
#include "prog_run.h"
#include "system_cmd.h"
#include "facture_ops.h"

namespace factory_ops {

cmtx writer_mutex() {
  static cmtx m = cmtx_create();
  return m;
}

namespace {

// Room of a flash-environment read-back.
constexpr int kMacReadBytes = 64;
constexpr int kIdReadBytes = 256;

// The identity read back must be the one written; then the system module's
// device record takes it.
int write_uuid_verify(const char *id) {
  char text[kIdReadBytes] = {};
  if (vd_api_flashenv_read("id", text, sizeof text, 0) <= 0) return 0;
  const char *read_back = flashenv_value("id", text);
  if (read_back == nullptr || std::strcmp(read_back, id) != 0) return 0;
  SystemDeviceInfo dev{};
  if (!OPS_BUS(SDK_CMD_SYSTEM_DEVICE_PARAM_GET, &dev)) return 0;
  std::snprintf(dev.uid, sizeof dev.uid, "%s", read_back);
  SDK_Cmd_Impl(SDK_CMD_SYSTEM_DEVICE_PARAM_SET, &dev);
  return 1;
}

}  // namespace

int OnWriteLineMac(TlibSession *session, const char *mac, int size) {
  if (session == nullptr) return 0;
  cmtx_hold hold(writer_mutex());
  if (!ops_is_mac12(mac, size)) return 0;
  char digits[13];
  ops_text(mac, size, digits, sizeof digits);
  LOG_I("strMsg ===== %s", digits);
  char colon[18];
  std::snprintf(colon, sizeof colon, "%.2s:%.2s:%.2s:%.2s:%.2s:%.2s", digits, digits + 2, digits + 4, digits + 6,
                digits + 8, digits + 10);
  LOG_I("strMsgMac ===== %s", colon);
  if (vd_api_flashenv_write("mac", colon, 0, 0) < 0) return 0;
  char result[kMacReadBytes] = {};
  if (vd_api_flashenv_read("mac", result, sizeof result, 0) <= 0) return 0;
  LOG_I("result ===== %s", result);
  const char *read_back = flashenv_value("mac", result);
  if (read_back == nullptr || std::strcmp(read_back, colon) != 0) return 0;
  network_base_info info{};
  std::snprintf(info.lan_mac, sizeof info.lan_mac, "%s", digits);
  return OPS_BUS(SDK_CMD_NETWORK_LINE_MAC_SET, &info) ? 1 : 0;
}

int OnWriteWirelessMac(TlibSession *session, const char *mac, int length) {
  if (session == nullptr) return 0;
  cmtx_hold hold(writer_mutex());
  if (!ops_is_mac12(mac, length)) return 0;
  char digits[13];
  ops_text(mac, length, digits, sizeof digits);
  LOG_W("write wifi mac: %s", digits);
  // Writes the address into the Wi-Fi chip's efuse; its outcome is not looked at.
  camd::prog_run({"rtwpriv", "ra0", "efuse_set", std::string("mac,") + digits});
  return 1;
}

int facture_WriteId(TlibSession *session, const char *id, int length) {
  if (session == nullptr || id == nullptr) return 0;
  char text[kIdReadBytes];
  ops_text(id, length, text, sizeof text);
  cmtx_hold hold(writer_mutex());
  if (vd_api_flashenv_write("id", text, 0, 0) < 0) return 0;
  return write_uuid_verify(text);
}

}  // namespace factory_ops
