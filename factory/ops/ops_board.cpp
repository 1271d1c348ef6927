// Slots 19-21, 26, 29, 30 and 36-40: light, night vision, the light sensor,
// the speaker, the TF card, the temperature and the reset.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera_cmd.h"
#include "facture_module.h"
#include "ircut_handle.h"
#include "ops_bus.h"
#include "ops_slots.h"
#include "system_cmd.h"

namespace factory_ops {

namespace {

// The speaker takes the tool's audio in pieces of this size.
constexpr int kSpeakerPiece = 320;
// The factory sound file.
constexpr const char *kYelpFile = "/opt/ipnc/aac/di.aac";

}  // namespace

int OnSetLightState(TlibSession *session, const char *value, int length) {
  if (session == nullptr || value == nullptr) return 0;
  char text[16];
  // The value comes with a length and need not be terminated, so atoi gets a terminated copy of at
  // most 15 characters. Text that does not start with a number gives 0.
  ops_text(value, length, text, sizeof text);
  sdk_gpio_state line{E_SDK_GPIO_LIGHT_FRONT, std::atoi(text)};
  const int ret = SDK_Cmd_Impl(SDK_CMD_CAMERA_GPIO_STATE_SET, &line);
  if (ret >= 0) return 1;
  LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_GPIO_STATE_SET E_SDK_GPIO_LIGHT_FRONT Error, ERRCODE: %d", ret);
  return 0;
}

int OnSetNightVision(TlibSession *session, const char *value, int length) {
  if (session == nullptr || value == nullptr) return 0;
  // The current settings are read first and only the mode is changed, so the set command does not
  // reset the other members to zero. The tool's digits are not the mode numbers: '1' is stored as
  // 2 and '2' as 1. Any other value leaves the mode as it was read.
  SystemIrcutConf conf{};
  if (!OPS_BUS(SDK_CMD_SYSTEM_IRCUT_PARAM_GET, &conf)) return 0;
  if (length == 1 && value[0] == '0')
    conf.mode = 0;  // automatic
  else if (length == 1 && value[0] == '1')
    conf.mode = 2;  // forced night
  else if (length == 1 && value[0] == '2')
    conf.mode = 1;  // forced day
  return OPS_BUS(SDK_CMD_SYSTEM_IRCUT_PARAM_SET, &conf) ? 1 : 0;
}

int OnGetADCValue(TlibSession *session, char *out, int size) {
  if (session == nullptr || out == nullptr || size < 1) return 0;
  SystemAbility ability{};
  if (!OPS_BUS(SDK_CMD_SYSTEM_ABILITY_PARAM_GET, &ability)) return 0;
  // The ability record has to be read first because its flag picks the request's first member: a
  // flag of 1 gives 0, anything else gives 1. The bus call then fills in value.
  camera_adc_value adc{ability.c_temperature_flag == 1 ? 0 : 1, 0};
  if (!OPS_BUS(SDK_CMD_CAMERA_ADC_VALUE_GET, &adc)) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%d", adc.value);
  return 1;
}

int OnStartIntercom(TlibSession *session, const char *pcm, int length) {
  if (session == nullptr || pcm == nullptr) return 0;
  aenc_info aenc{};
  if (!OPS_BUS(SDK_CMD_CAMERA_AENC_PARAM_GET, &aenc)) return 0;
  char piece[kSpeakerPiece];
  // Only full pieces are pushed. With 700 bytes the loop sends those at 0 and 320, then stops
  // because 60 remain, and that tail is not played. A length below 320 pushes nothing and still
  // returns 1.
  for (int at = 0; length - at >= kSpeakerPiece; at += kSpeakerPiece) {
    std::memcpy(piece, pcm + at, sizeof piece);
    // Each piece is labelled with the type just read from the encoder's settings, so the tool must
    // send audio in that same format. A failed push ends the loop, but the pieces before it have
    // already gone out.
    camera_adec_data data{piece, kSpeakerPiece, aenc.type};
    if (!OPS_BUS(SDK_CMD_CAMERA_ADEC_DATA_PUSH, &data)) return 0;
  }
  return 1;
}

int OnStartPlayYelp(TlibSession *session) {
  if (session == nullptr) return 0;
  char path[64];
  // The bus takes a plain void pointer, so the constant path is copied into a writable buffer
  // first.
  std::snprintf(path, sizeof path, "%s", kYelpFile);
  if (!OPS_BUS(SDK_CMD_CAMERA_ADEC_FILE_PUSH, path)) return 0;
  LOG_I("OnStartPlayYelp!!!!!");
  return 1;
}

int OnStopPlayYelp(TlibSession *session) {
  if (session == nullptr) return 0;
  LOG_I("OnStopPlayYelp!!!!!");
  return 1;
}

int OnFormatTfCard(TlibSession *session) {
  if (session == nullptr) return 0;
  return OPS_BUS(SDK_CMD_SYSTEM_TFCARD_DO_FORMAT, nullptr) ? 1 : 0;
}

int OnLookTfCardSpace(TlibSession *session, char *out) {
  if (session == nullptr || out == nullptr) return 0;
  SystemStorageInfo info{};
  if (!OPS_BUS(SDK_CMD_RECORD_STORAGE_INFO_GET, &info)) return 0;
  // The order is total, free, used. An unsigned 32-bit number has at most ten digits, so each text
  // fits its 15-byte field with its terminator. The function gets no size, so the caller must
  // provide all 45 bytes.
  std::snprintf(out, FACTURE_TF_SPACE_FIELD, "%u", static_cast<uint32_t>(info.total));
  std::snprintf(out + FACTURE_TF_SPACE_FIELD, FACTURE_TF_SPACE_FIELD, "%u", static_cast<uint32_t>(info.free));
  std::snprintf(out + 2 * FACTURE_TF_SPACE_FIELD, FACTURE_TF_SPACE_FIELD, "%u", static_cast<uint32_t>(info.used));
  return 1;
}

int OnGetCurTempHum(TlibSession *session, char *out, int size) {
  if (session == nullptr || out == nullptr || size < 1) return 0;
  int value = 0;
  if (!OPS_BUS(SDK_CMD_SYSTEM_CURRENT_TEMPERATURE_GET, &value)) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%d", value);
  return 1;
}

int OnReset(TlibSession *session) {
  if (session == nullptr) return 0;
  // The restart hook receives the session as its argument and must expect a TlibSession pointer.
  // Its result is not looked at.
  facture_handle_restart_callback(session);
  return 1;
}

}  // namespace factory_ops
