// Stream requests: start and stop only log (video and audio flow whenever
// the camera is logged in); a key-frame request forces one on both channels.
#include "camera_cmd.h"
#include "commands/start_live_stream.pb-c.h"
#include "nvr_cmd_util.h"
#include "nvr_handlers.h"
#include "utils_log.h"

int NVR_cmd_start_stream(const uint8_t *body, int body_len, uint8_t *, int) {
  auto m =
      nvr_unpack<Kelvano__Messages__StartLiveStream>(kelvano__messages__start_live_stream__descriptor, body, body_len);
  if (!m) return 0;
  LOG_W("start live stream, enablevideo:%d enableaudio:%d", m->enablevideo, m->enableaudio);
  return 0;
}

int NVR_cmd_stop_stream(const uint8_t *, int, uint8_t *, int) {
  LOG_W("stop live stream");
  return 0;
}

int NVR_request_key_frame(const uint8_t *, int, uint8_t *, int) {
  LOG_I("request key frame");
  for (int chn = 0; chn < CAMERA_STREAM_CHANNELS; ++chn) {
    camera_venc_chn_value idr{chn, 1};
    SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FORCE_IDR, &idr);
  }
  return 0;
}
