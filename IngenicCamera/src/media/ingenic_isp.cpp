// ISP and sensor control over the media API.
#include "ingenic_isp.h"

#include <imp/imp_isp.h>
#include <imp/imp_log.h>
#include <imp/imp_system.h>

#include <cstdio>

#include "utils_log.h"

namespace {

constexpr const char *kTag = "ingenic_isp";

// Every start-up image control sits at the middle of its range.
constexpr int kImageMiddle = 128;

// The media API reports success as 0, while these wrappers report it as 1, so 0 becomes 1 and
// every other code becomes 0.
int ok(int ret) { return ret == 0 ? 1 : 0; }

}  // namespace

// attr must already hold the sensor's name, bus type and I2C address, as ingenic_venc_param_set
// fills them in, because adding the sensor reads them from there. Each step needs the one before
// it, so the first failure ends the sequence.
int ingenic_isp_init(isp_info *isp, ingenic_video_attr *attr) {
  // This runs before the null check, so a null isp is logged as frame rate 0.
  LOG_W("isp init sensorframe %d", isp != nullptr ? isp->source_frame : 0);
  if (attr == nullptr || isp == nullptr) return 0;
  if (IMP_ISP_Open() != 0) {
    IMP_LOG_ERR(kTag, "failed to open ISP\n");
    return 0;
  }
  if (IMP_ISP_AddSensor(&attr->sensor) != 0) {
    IMP_LOG_ERR(kTag, "failed to AddSensor\n");
    return 0;
  }
  if (IMP_ISP_EnableSensor() != 0) {
    IMP_LOG_ERR(kTag, "failed to EnableSensor\n");
    return 0;
  }
  if (IMP_System_Init() != 0) {
    IMP_LOG_ERR(kTag, "IMP_System_Init failed\n");
    return 0;
  }
  if (IMP_ISP_EnableTuning() != 0) {
    IMP_LOG_ERR(kTag, "IMP_ISP_EnableTuning failed\n");
    return 0;
  }
  // Both calls go through the tuning interface, so they come after it has been enabled. Their
  // results are ignored: if the frame rate is refused, SetImage skips the four image controls, but
  // the flicker mode is still applied.
  ingenic_isp_SetImage(kImageMiddle, kImageMiddle, kImageMiddle, kImageMiddle, isp->source_frame);
  ingenic_isp_SetFlickerMode(isp->flicker_mode);
  return 0;
}

// Takes the steps of ingenic_isp_init back in reverse order. attr must describe the sensor that
// was added there, since it is removed by that same description.
int ingenic_isp_uninit(ingenic_video_attr *attr) {
  if (IMP_ISP_DisableTuning() != 0) return 0;
  if (IMP_System_Exit() != 0) return 0;
  IMP_LOG_DBG(kTag, "ingenic_sensor_Uninit start\n");
  if (IMP_ISP_DisableSensor() != 0) {
    IMP_LOG_ERR(kTag, "failed to IMP_ISP_DisableSensor\n");
    return 0;
  }
  if (attr == nullptr || IMP_ISP_DelSensor(&attr->sensor) != 0) {
    IMP_LOG_ERR(kTag, "failed to IMP_ISP_DelSensor\n");
    return 0;
  }
  if (IMP_ISP_Close() != 0) {
    IMP_LOG_ERR(kTag, "failed to close ISP\n");
    return 0;
  }
  return 0;
}

// The parameters are not in the order of application. The && chain applies the frame rate first,
// and controls behind a failing one keep their former values.
int ingenic_isp_SetImage(int brightness, int saturation, int contrast, int sharpness, int fps) {
  return ingenic_isp_SetSensorFPS(fps) && ingenic_isp_SetSharpness(sharpness) && ingenic_isp_SetContrast(contrast) &&
                 ingenic_isp_SetSaturation(saturation) && ingenic_isp_SetBrightness(brightness)
             ? 1
             : 0;
}

// The two modes are compared one by one instead of being cast, so no other number reaches the ISP.
// A refused mode is still logged.
int Ingenic_System_Isp_Mode_Set(int mode) {
  LOG_I("ISP is in mode[%d],0:day mode,1:night mode\n", mode);
  if (mode == 0) return ok(IMP_ISP_Tuning_SetISPRunningMode(IMPISP_RUNNING_MODE_DAY));
  if (mode == 1) return ok(IMP_ISP_Tuning_SetISPRunningMode(IMPISP_RUNNING_MODE_NIGHT));
  return 0;
}

int ingenic_isp_SetImageDayMode() { return ok(IMP_ISP_Tuning_SetISPRunningMode(IMPISP_RUNNING_MODE_DAY)); }
int ingenic_isp_SetImageNightMode() { return ok(IMP_ISP_Tuning_SetISPRunningMode(IMPISP_RUNNING_MODE_NIGHT)); }

int ingenic_isp_SetFlickerMode(int mode) {
  // Only the ISP's own modes become its enumeration.
  if (mode < IMPISP_ANTIFLICKER_DISABLE || mode > IMPISP_ANTIFLICKER_60HZ ||
      IMP_ISP_Tuning_SetAntiFlickerAttr(static_cast<IMPISPAntiflickerAttr>(mode)) != 0) {
    LOG_E("IMP_ISP_Tuning_SetAntiFlickerAttr faild");
    return 0;
  }
  return 1;
}

// A null pointer and a failed reading give the same log line and 0. *mode is written only on
// success.
int ingenic_isp_GetFlickerMode(int *mode) {
  IMPISPAntiflickerAttr attr{};
  if (mode == nullptr || IMP_ISP_Tuning_GetAntiFlickerAttr(&attr) != 0) {
    LOG_E("IMP_ISP_Tuning_GetAntiFlickerAttr faild");
    return 0;
  }
  *mode = attr;
  return 1;
}

// Any nonzero argument switches its direction on. The flip is set first, so it is already in
// effect if the mirror then fails.
int ingenic_isp_Setflip(int flip, int mirror) {
  std::printf("set isp bFlip[%d] bMirror[%d]\n", flip, mirror);
  if (IMP_ISP_Tuning_SetISPVflip(flip != 0 ? IMPISP_TUNING_OPS_MODE_ENABLE : IMPISP_TUNING_OPS_MODE_DISABLE) != 0) {
    return 0;
  }
  return ok(IMP_ISP_Tuning_SetISPHflip(mirror != 0 ? IMPISP_TUNING_OPS_MODE_ENABLE : IMPISP_TUNING_OPS_MODE_DISABLE));
}

// Unlike the setters, success here is 0, so the result must not be tested as a truth value. *expo
// is left alone on failure.
int ingenic_isp_GetExpo(int *expo) {
  IMPISPEVAttr ev{};
  if (expo == nullptr || IMP_ISP_Tuning_GetEVAttr(&ev) != 0) {
    LOG_E("IMP_ISP_Tuning_GetEVAttr faild");
    return -1;
  }
  *expo = static_cast<int>(ev.ev);
  return 0;
}

// Both gains come from one reading and so belong together; on failure neither is written.
int ingenic_isp_GetWB(int *rgain, int *bgain) {
  IMPISPWB wb{};
  if (rgain == nullptr || bgain == nullptr || IMP_ISP_Tuning_GetWB_Statis(&wb) != 0) {
    LOG_E("IMP_ISP_Tuning_GetWB_Statis faild");
    return -1;
  }
  *rgain = wb.rgain;
  *bgain = wb.bgain;
  return 0;
}

// The cast keeps the low eight bits, so callers must stay within 0 to 255: 256 would arrive as 0
// and -1 as 255. The same holds for the next three setters.
int ingenic_isp_SetBrightness(int value) { return ok(IMP_ISP_Tuning_SetBrightness(static_cast<unsigned char>(value))); }
int ingenic_isp_SetSaturation(int value) { return ok(IMP_ISP_Tuning_SetSaturation(static_cast<unsigned char>(value))); }
int ingenic_isp_SetContrast(int value) { return ok(IMP_ISP_Tuning_SetContrast(static_cast<unsigned char>(value))); }
int ingenic_isp_SetSharpness(int value) { return ok(IMP_ISP_Tuning_SetSharpness(static_cast<unsigned char>(value))); }
// The sensor takes its rate as a fraction; with the denominator fixed at 1, only whole rates can
// be set.
int ingenic_isp_SetSensorFPS(int fps) { return ok(IMP_ISP_Tuning_SetSensorFPS(static_cast<uint32_t>(fps), 1)); }

namespace {

// Reads one byte-sized tuning value into an int.
template <typename Get>
int get_byte(Get get, int *value) {
  // The media API writes a single byte. Reading into a byte first and then widening it sets the
  // whole int, which a direct write through value would not.
  unsigned char v = 0;
  if (value == nullptr || get(&v) != 0) return 0;
  *value = v;
  return 1;
}

// The same detour for on/off settings: the enumeration is read into its own type, and its number
// is stored only on success.
int get_ops(int (*get)(IMPISPTuningOpsMode *), int *value) {
  IMPISPTuningOpsMode m{};
  if (value == nullptr || get(&m) != 0) return 0;
  *value = m;
  return 1;
}

}  // namespace

int ingenic_isp_GetBrightness(int *value) { return get_byte(IMP_ISP_Tuning_GetBrightness, value); }
int ingenic_isp_GetSaturation(int *value) { return get_byte(IMP_ISP_Tuning_GetSaturation, value); }
int ingenic_isp_GetContrast(int *value) { return get_byte(IMP_ISP_Tuning_GetContrast, value); }
int ingenic_isp_GetSharpness(int *value) { return get_byte(IMP_ISP_Tuning_GetSharpness, value); }

// The fraction is truncated: 25/1 gives 25 and 30000/1001 gives 29. A zero denominator gives 0
// frames but still counts as success.
int ingenic_isp_GetSensorFPS(int *fps) {
  uint32_t num = 0;
  uint32_t den = 0;
  if (fps == nullptr || IMP_ISP_Tuning_GetSensorFPS(&num, &den) != 0) return 0;
  *fps = den != 0 ? static_cast<int>(num / den) : 0;
  return 1;
}

int ingenic_isp_GetRunningMode(int *mode) {
  IMPISPRunningMode m{};
  if (mode == nullptr || IMP_ISP_Tuning_GetISPRunningMode(&m) != 0) return 0;
  *mode = m;
  return 1;
}

int ingenic_isp_GetHflip(int *mirror) { return get_ops(IMP_ISP_Tuning_GetISPHflip, mirror); }
int ingenic_isp_GetVflip(int *flip) { return get_ops(IMP_ISP_Tuning_GetISPVflip, flip); }
