/*
 * Turns one message payload into a line of text, with the code in its head choosing the protobuf
 * type of the body. Each known code goes through decode(), which owns the unpacked message and
 * passes it to a small function that words it. A body that does not decode still gives a
 * CameraMessage, with decoded false and a text that says so. Codes without a case are described by
 * number and size.
 */
#include "camera_messages.h"

#include "alarm.pb-c.h"
#include "commands/camera_upgrade.pb-c.h"
#include "commands/set_wifi.pb-c.h"
#include "msg_code.h"
#include "notifications/alarm_event.pb-c.h"
#include "notifications/device_login.pb-c.h"
#include "signal_status.pb-c.h"

namespace camd::recsim {

namespace {

// Decodes body as the message of descriptor d and hands it to describe;
// nullopt when it does not decode.
template <typename Msg, typename Describe>
std::optional<std::string> decode(const ProtobufCMessageDescriptor &d, std::span<const uint8_t> body,
                                  Describe describe) {
  // The null allocator means protobuf-c's default one, and the free below has to use the same. The
  // cast works because a generated message struct begins with its ProtobufCMessage base. The
  // descriptor and Msg must belong together, as the compiler cannot check that.
  ProtobufCMessage *m = protobuf_c_message_unpack(&d, nullptr, body.size(), body.data());
  if (m == nullptr) return std::nullopt;
  // The message is freed right after this, so describe has to copy what it wants to keep and must
  // not hand out pointers into it.
  std::string text = describe(*reinterpret_cast<const Msg *>(m));
  protobuf_c_message_free_unpacked(m, nullptr);
  return text;
}

// A submessage that was not sent is a null pointer in protobuf-c, which is kept apart from a
// result with code 0.
std::string result_text(const Kelvano__Messages__Error *e) {
  if (e == nullptr) return "no result";
  return "result " + std::to_string(e->code);
}

// The type is the index into the table, so 1 gives "PIR". The 8 in the range check has to grow
// with the table, or new names come out as "unknown".
const char *alarm_name(int type) {
  static const char *const names[] = {"motion", "PIR", "face", "sound", "human", "IO", "temperature", "humidity"};
  return type >= 0 && type < 8 ? names[type] : "unknown";
}

}  // namespace

// Each element covers eight cells, lowest bit first, and bit j of element i is cell 8 * i + j. An
// element 1 of value 5 has bits 0 and 2 set and gives cells 8 and 10. Higher bits show only in the
// raw numbers: a lone 256 is printed as sent, with "none" for the cells.
std::string motion_areas_text(const uint32_t *area_map, size_t n) {
  std::string cells, raw;
  for (size_t i = 0; i < n; ++i) {
    raw += " " + std::to_string(area_map[i]);
    for (int j = 0; j < 8; ++j)
      if ((area_map[i] >> j) & 1) cells += " " + std::to_string(8 * i + size_t(j));
  }
  return "motion areas:" + raw + " (cells" + (cells.empty() ? std::string(" none") : cells) + ")";
}

std::optional<CameraMessage> read_camera_message(std::span<const uint8_t> payload) {
  if (payload.size() < size_t(MSG_CODE_HEAD_LEN)) return std::nullopt;
  CameraMessage out;
  out.code = msg_code_head_code(payload.data());
  const auto body = payload.subspan(MSG_CODE_HEAD_LEN);
  // Stays empty when the body does not decode, which is what the end of the function tests.
  std::optional<std::string> text;
  switch (out.code) {
    case MSG_CODE_DEVICE_LOGIN:
      text = decode<Kelvano__Messages__DeviceLogin>(kelvano__messages__device_login__descriptor, body,
                                                   [&](const Kelvano__Messages__DeviceLogin &m) {
                                                     // Copied into out, since the string belongs to the
                                                     // message that decode() frees. The capture by
                                                     // reference is fine because the lambda runs before
                                                     // decode() returns.
                                                     if (m.dev_version != nullptr) out.dev_version = m.dev_version;
                                                     return "login: version " +
                                                            (m.dev_version ? out.dev_version : "(none)");
                                                   });
      break;
    case MSG_CODE_ALARM_MSG:
      text = decode<Kelvano__Messages__AlarmMsg>(kelvano__messages__alarm_msg__descriptor, body,
                                                [](const Kelvano__Messages__AlarmMsg &m) {
                                                  return std::string("alarm: ") + alarm_name(m.alarm_type) +
                                                         " at " + std::to_string(m.start_time);
                                                });
      break;
    case MSG_CODE_MOTION_DETECT_AREA:
      text = decode<Kelvano__Messages__MotionDetectArea>(kelvano__messages__motion_detect_area__descriptor, body,
                                                        [](const Kelvano__Messages__MotionDetectArea &m) {
                                                          return motion_areas_text(m.area_map, m.n_area_map);
                                                        });
      break;
    case MSG_CODE_SIGNAL_STATE:
      text = decode<Kelvano__Messages__SignalState>(kelvano__messages__signal_state__descriptor, body,
                                                   [](const Kelvano__Messages__SignalState &m) {
                                                     return "signal level " + std::to_string(m.level);
                                                   });
      break;
    case MSG_CODE_SET_WIFI_PARAM_RESP:
      text = decode<Kelvano__Messages__SetWifiParamResp>(kelvano__messages__set_wifi_param_resp__descriptor, body,
                                                        [](const Kelvano__Messages__SetWifiParamResp &m) {
                                                          return "Wi-Fi setting: " + result_text(m.result);
                                                        });
      break;
    // Both codes carry the same body type, so only the code tells the answer to the request from
    // the final result.
    case MSG_CODE_CAMERA_UPGRADE_RESP:
    case MSG_CODE_UPGRADE_RESULT:
      text = decode<Kelvano__Messages__CameraUpgradeResp>(
          kelvano__messages__camera_upgrade_resp__descriptor, body, [&](const Kelvano__Messages__CameraUpgradeResp &m) {
            return std::string(out.code == MSG_CODE_UPGRADE_RESULT ? "upgrade result" : "upgrade answer") +
                   ": type " + std::to_string(m.type) + ", " + result_text(m.result);
          });
      break;
    case MSG_CODE_UPGRADE_PKT_LOST_INFO:
      text = decode<Kelvano__Messages__CameraUpgradePktLostInfo>(
          kelvano__messages__camera_upgrade_pkt_lost_info__descriptor, body,
          [](const Kelvano__Messages__CameraUpgradePktLostInfo &m) {
            // Only the number of missing blocks goes into the text, not which ones they are.
            return "upgrade blocks missing: " + std::to_string(m.n_pkt_array);
          });
      break;
    default:
      // Returns with decoded still false, although no decoding was tried. The size given is that
      // of the body, without the code head.
      out.text = "message " + std::to_string(out.code) + " (" + std::to_string(body.size()) + " bytes)";
      return out;
  }
  out.decoded = text.has_value();
  out.text = text ? *text : "message " + std::to_string(out.code) + ": body does not decode";
  return out;
}

}  // namespace camd::recsim
