// The recorder's video image setting: resolution, quality and transmission
// mode pick a resolution gear and a bitrate gear of app.json, which become
// the main channel's encoder settings when they differ from the current ones.
#include "app_param.h"
#include "camera_cmd.h"
#include "commands/video_image.pb-c.h"
#include "msg_enum.h"
#include "nvr_cmd.h"
#include "nvr_cmd_util.h"
#include "nvr_handlers.h"
#include "utils_log.h"

namespace {

constexpr int kTransModes = 3;

app_param g_app_param;  // written at the module's init, before the receive thread runs

// Fills width, height, time position, qps, bitrate and frame rate of v from
// the gears that resolution, quality and mode g pick.
void fill_from_gears(const app_param &app, const app_br_mode_gear &g, int resolution, int quality,
                     camera_venc_param *v) {
  int gear = 0;  // FULL_HD and any other value
  int qp = 0;
  switch (resolution) {
    case KELVANO__MESSAGES__VIDEO_RESOLUTION__VGA: gear = 2, qp = 2; break;
    case KELVANO__MESSAGES__VIDEO_RESOLUTION__HD: gear = 1, qp = 1; break;
    case KELVANO__MESSAGES__VIDEO_RESOLUTION__S_HD: gear = 3; break;
    case KELVANO__MESSAGES__VIDEO_RESOLUTION__Q_HD: gear = 4; break;
    default: break;
  }
  const app_resolution_gear &r = app.resolution_gear[gear];
  v->width = r.width;
  v->height = r.height;
  v->time_x = r.osd_x;
  v->time_y = r.osd_y;
  v->minqp = g.min_qp[qp];
  v->maxqp = g.max_qp[qp];
  switch (quality) {
    case KELVANO__MESSAGES__IMAGE_QUALITY__LOW: v->bitrate = g.bitrate[2]; break;
    case KELVANO__MESSAGES__IMAGE_QUALITY__MIDDLE: v->bitrate = g.bitrate[1]; break;
    case KELVANO__MESSAGES__IMAGE_QUALITY__HIGH: v->bitrate = g.bitrate[0]; break;
    default: break;
  }
  v->framerate = static_cast<float>(g.framerate);
}

bool same_video(const camera_venc_param &a, const camera_venc_param &b) {
  return a.width == b.width && a.height == b.height && a.bitrate == b.bitrate && a.time_x == b.time_x &&
         a.time_y == b.time_y && a.minqp == b.minqp && a.maxqp == b.maxqp && a.framerate == b.framerate;
}

void log_video(const camera_venc_param &v) {
  LOG_I("change video info -> [width:%d\theight:%d  bitrate:%d framerate:%d max_qp:%d min_qp:%d]", v.width, v.height,
        v.bitrate, static_cast<int>(v.framerate), v.maxqp, v.minqp);
}

}  // namespace

void nvr_app_param_set(const app_param &params) { g_app_param = params; }
const app_param &nvr_app_param() { return g_app_param; }

int NVR_cmd_videoImageParam_set(const uint8_t *body, int body_len, uint8_t *, int) {
  auto m = nvr_unpack<Kelvano__Messages__SetVideoImage>(kelvano__messages__set_video_image__descriptor, body, body_len);
  if (!m || m->video_image == nullptr) return -1;
  // The enum fields as the numbers they carry: any number may arrive.
  const int32_t resolution = msg_enum_value(m->video_image->video_resolution);
  const int32_t quality = msg_enum_value(m->video_image->image_quality);
  const int32_t mode = msg_enum_value(m->video_image->trans_mode);
  // The mode indexes the bitrate gears: any other value is refused.
  if (mode < 0 || mode >= kTransModes) return -1;
  LOG_I("video_image quality:%d resolution:%d trans_mode:%d", quality, resolution, mode);
  camera_venc_param old{};
  old.chn = 0;
  SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_GET, &old);
  camera_venc_param now = old;
  const app_param &app = nvr_app_param();
  fill_from_gears(app, app.br_mode_gear[mode], resolution, quality, &now);
  if (same_video(now, old)) return 0;
  log_video(now);
  log_video(old);
  SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_PARAM_SET, &now);
  return 0;
}
