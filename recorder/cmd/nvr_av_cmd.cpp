// Microphone and anti-flicker settings of the camera module.
#include "anti_flicker.pb-c.h"
#include "camera_cmd.h"
#include "commands/audio.pb-c.h"
#include "msg_enum.h"
#include "nvr_cmd_util.h"
#include "nvr_handlers.h"
#include "utils_log.h"

namespace {

// Flicker frequencies as the camera module numbers them.
constexpr int kFlicker50Hz = 1;
constexpr int kFlicker60Hz = 2;

}  // namespace

// mic_volume 0 mutes; 1 to 5 unmute at 20, 40, 60, 80 or 100; any other value
// changes nothing. The settings are written back in every case.
int NVR_cmd_micparam_set(const uint8_t *body, int body_len, uint8_t *, int) {
  auto m = nvr_unpack<Kelvano__Messages__SetMicVolume>(kelvano__messages__set_mic_volume__descriptor, body, body_len);
  if (!m) return -1;
  LOG_I("audio mic: %d", m->mic_volume);
  aenc_info aenc{};
  SDK_Cmd_Impl(SDK_CMD_CAMERA_AENC_PARAM_GET, &aenc);
  if (m->mic_volume == 0) {
    aenc.mic_mute = 1;
  } else if (m->mic_volume <= 5) {
    aenc.mic_mute = 0;
    aenc.volume = static_cast<int32_t>(m->mic_volume) * 20;
  }
  SDK_Cmd_Impl(SDK_CMD_CAMERA_AENC_PARAM_SET, &aenc);
  return 0;
}

int NVR_cmd_Ntsc_Pal_set(const uint8_t *body, int body_len, uint8_t *, int) {
  auto m = nvr_unpack<Kelvano__Messages__SetAntiFlickerMode>(kelvano__messages__set_anti_flicker_mode__descriptor, body,
                                                             body_len);
  if (!m) return -1;
  int flicker = kFlicker50Hz;
  // Any number other than 0 (a negative one too) is 60 Hz.
  if (msg_enum_value(m->mode) != 0) {
    LOG_I("set flicker 60hz");
    flicker = kFlicker60Hz;
  } else {
    LOG_I("set flicker 50hz");
  }
  SDK_Cmd_Impl(SDK_CMD_CAMERA_ISP_FLICKER_SET, &flicker);
  return 0;
}
