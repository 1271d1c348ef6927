// Requests that read the device: information, card space, Wi-Fi scan list,
// abilities and the uplink test; and the Wi-Fi setting.
#include <cstring>
#include <string>

#include "facture_ops.h"
#include "request_kinds.h"

namespace factory_requests {

namespace {

constexpr int kWifiListText = 1024;
// Sent whole as raw bytes, zeros included, so it needs no room for a terminator, unlike the text
// buffers here.
constexpr int kAbilityBytes = 96;
constexpr int kCodeText = 16;
constexpr int kMacDigits = 12;

}  // namespace

FACTURE_REQUEST(req_device_info) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnGetDeviceInfo == nullptr) return 0;
  Reply reply(msg, client, client_length);
  reply.add("Command_Param", "4017");
  FactureDeviceInfo info{};
  if (ops->OnGetDeviceInfo(session, &info) == 0) return reply.ret(false).written();
  // A Wi-Fi address shorter than twelve characters, an empty one included, goes out as twelve
  // zeros, so the tool gets a full-width value. Eleven characters are replaced as a whole, not
  // padded.
  const char *wifi_mac = std::strlen(info.wifi_mac) < kMacDigits ? "000000000000" : info.wifi_mac;
  reply.add("DeviceName", info.name)
      .add("DeviceUid", info.uid)
      .add("WifiMac", wifi_mac)
      .add("LineMac", info.line_mac)
      .add("Fw", info.fw)
      .add("Hw", info.hw)
      .add("DevType", info.dev_type)
      .add("AllSafety", info.all_safety)
      .add("LoopVideo", info.loop_video)
      .add("WDR", info.wdr)
      .add("RecordDuration", info.record_duration)
      .add("imei", info.imei)
      .add("SimNum", info.sim_num)
      .add("iccid1", info.iccid1)
      .add("SimCenter1", info.sim_center1)
      .add("iccid2", info.iccid2)
      .add("SimCenter2", info.sim_center2);
  return reply.ret(true).written();
}

FACTURE_REQUEST(req_media_space) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnLookTfCardSpace == nullptr) return 0;
  Reply reply(msg, client, client_length);
  reply.add("Command_Param", "4037");
  char space[FACTURE_TF_SPACE_TEXT + 1] = {};
  // The slot fills one text holding three fixed-width fields back to back, in the order of names
  // below; the two orders must stay the same.
  const bool ok = ops->OnLookTfCardSpace(session, space) != 0;
  if (ok) {
    // Each field stays inside its own 15 bytes.
    char field[FACTURE_TF_SPACE_FIELD + 1] = {};
    const char *names[] = {"TotalSize", "FreeSize", "UsedSize"};
    for (int k = 0; k < 3; k++) {
      // Field k starts at k times the field width: with 15 bytes, k = 1 copies bytes 15 to 29. The
      // last byte of field is never overwritten and ends the text even when a value fills its
      // whole width.
      std::memcpy(field, space + k * FACTURE_TF_SPACE_FIELD, FACTURE_TF_SPACE_FIELD);
      reply.add(names[k], field);
    }
  } else {
    reply.add("ErrorInfo", "no sd card!");
  }
  return reply.ret(ok).written();
}

FACTURE_REQUEST(req_wifi_scan_get) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnGetWifiInfo == nullptr) return 0;
  Reply reply(msg, client, client_length);
  reply.add("Command_Param", "5009");
  char list[kWifiListText + 1] = {};
  const bool ok = ops->OnGetWifiInfo(session, list, kWifiListText) != 0;
  // "Ret" comes before the list here, whereas text_request puts it last, so this handler can't
  // simply be replaced by that helper without changing the order of the items.
  reply.ret(ok);
  if (ok) reply.add("WifiListInfo", list);
  return reply.written();
}

FACTURE_REQUEST(req_wifi_scan_set) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnSetWifiInfo == nullptr) return 0;
  const Item value = request_item(msg, "WifiListInfo");
  if (!value.found) return 0;
  // The value still lies in the request, so the slot must use it before the Reply below clears the
  // buffer. An item that is present but empty is passed on with length 0.
  const bool ok = ops->OnSetWifiInfo(session, value.value, value.length) != 0;
  // The follow-up step is optional and runs only after the setting was accepted; its result
  // doesn't affect "Ret".
  if (ok && ops->OnConfigSetup != nullptr) ops->OnConfigSetup(session, 0);
  return Reply(msg, client, client_length).add("Command_Param", "5011").ret(ok).written();
}

FACTURE_REQUEST(req_ability) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnGetAbility == nullptr) return 0;
  Reply reply(msg, client, client_length);
  char ability[kAbilityBytes] = {};
  char code[kCodeText] = {};
  // The slot supplies the reply code as well as the abilities. It is offered 15 of the 16 code
  // bytes, which keeps the last one zero for the strlen in add. When it fails, neither item is
  // sent and only "Ret" "0" follows the client.
  const bool ok = ops->OnGetAbility(session, ability, sizeof ability, code, sizeof code - 1) != 0;
  if (ok) reply.add("ability", ability, sizeof ability).add("Command_Param", code);
  return reply.ret(ok).written();
}

FACTURE_REQUEST(req_test_4g) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnTest4G == nullptr) return 0;
  Reply reply(msg, client, client_length);
  reply.add("Command_Param", "5064");
  FactureTest4GInfo info{};
  const bool ok = ops->OnTest4G(session, &info) != 0;
  // The result goes first, and the details follow only on success.
  reply.ret(ok);
  if (!ok) return reply.written();
  reply.add("Module", std::to_string(info.module).c_str());
  // Which details follow depends on the module: 2 sends "Sim", and with sim 1 also "Dial" and
  // "Signal"; 3 sends "Signal" alone; other values send just "Module".
  if (info.module == 2) {
    reply.add("Sim", std::to_string(info.sim).c_str());
    if (info.sim == 1) reply.add("Dial", std::to_string(info.dial).c_str()).add("Signal", std::to_string(info.signal).c_str());
  } else if (info.module == 3) {
    reply.add("Signal", std::to_string(info.signal).c_str());
  }
  return reply.written();
}

}  // namespace factory_requests
