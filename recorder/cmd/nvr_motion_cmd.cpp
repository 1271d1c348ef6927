// Motion detection both ways: the recorder's settings (sensitivity, the area
// map of grid cells, the area-report switch) and the camera's reports of the
// cells a detection triggered.
#include <atomic>
#include <cstdio>

#include "alarm.pb-c.h"
#include "camera_cmd.h"
#include "commands/motion_detect.pb-c.h"
#include "msg_code.h"
#include "nvr_cmd.h"
#include "nvr_cmd_util.h"
#include "nvr_handlers.h"
#include "nvr_tx.h"
#include "utils_log.h"

namespace {

// Whether motion-area reports are sent: set only by the recorder (code 13).
std::atomic<int> g_area_report{0};

// An area_map element covers eight cells; 25 of them cover the grid.
constexpr size_t kAreaMapMax = CAMERA_MOTION_RECTS / 8;
// A report covers the first 48 cells in six elements.
constexpr int kReportElements = 6;
constexpr int kReportCells = kReportElements * 8;

// The recorder's sensitivity steps onto the camera's scale; -1 keeps it.
int motion_sensitivity(uint32_t step) {
  switch (step) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 5;
    default: return -1;
  }
}

}  // namespace

int NVR_md_area_report_set(int on) {
  g_area_report = on;
  return 0;
}

int NVR_cmd_motionparam_set(const uint8_t *body, int body_len, uint8_t *, int) {
  auto m = nvr_unpack<Kelvano__Messages__SetCamMotionDetect>(kelvano__messages__set_cam_motion_detect__descriptor, body,
                                                             body_len);
  if (!m || m->motion_detect == nullptr) return -1;
  const Kelvano__Messages__CamMotionDetect &md = *m->motion_detect;
  if (md.has_area_report_enable) {
    NVR_md_area_report_set(static_cast<int>(md.area_report_enable));
    return 0;
  }
  LOG_I("md sensitivity:%d area_num:%d", md.sensitivity, static_cast<int>(md.n_area_map));
  camera_motion_param param{};
  SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_GET, &param);
  int sensitivity = motion_sensitivity(md.sensitivity);
  if (sensitivity > 0) param.sensitivity = sensitivity;
  const size_t elements = md.n_area_map < kAreaMapMax ? md.n_area_map : kAreaMapMax;
  for (size_t i = 0; i < elements; ++i) {
    for (int j = 0; j < 8; ++j) {
      int bit = (md.area_map[i] >> j) & 1;
      param.rect[8 * i + j].enable = bit;
      std::printf("%d ", bit);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
  SDK_Cmd_Impl(SDK_CMD_CAMERA_MOTION_PARAM_SET, &param);
  return 0;
}

int NVR_cmd_MD_Area_report(int count, const uint8_t *cells) {
  uint32_t area[kReportElements] = {};
  if (count > CAMERA_MOTION_RECTS) count = CAMERA_MOTION_RECTS;
  for (int i = 0; cells != nullptr && i < count; ++i)
    if (cells[i] < kReportCells) area[cells[i] / 8] |= 1u << (cells[i] % 8);
  Kelvano__Messages__MotionDetectArea msg = KELVANO__MESSAGES__MOTION_DETECT_AREA__INIT;
  msg.n_area_map = kReportElements;
  msg.area_map = area;
  return nvr_push_msg(MSG_CODE_MOTION_DETECT_AREA, &msg.base);
}

void NVR_alarm_area_cb(camera_motion_area_info info) {
  if (g_area_report == 0 || nvr_connect_status() != CONNECT_STATUS_LOGGED_IN) return;
  NVR_cmd_MD_Area_report(info.count, info.cell);
}
