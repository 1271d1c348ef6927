// ISP, sensor and tuning calls.
#include <imp/imp_isp.h>
#include <imp/imp_log.h>

#include <cstring>
#include <string>

#include "media.h"

using imp_host::media;

namespace {

// Runs f on the ISP state under the lock when tuning is on; -1 otherwise.
template <typename F>
int tuning(F &&f) {
  auto &m = media();
  // The lock stays held until f returns, so the tuning check and f's reads or writes of the state
  // form one step for other threads that take m.mu.
  std::lock_guard lock(m.mu);
  if (!m.isp.tuning) return -1;
  // f's own result becomes the call's result, which lets a setter still refuse a value after
  // tuning was found on.
  return f(m.isp);
}

}  // namespace

// Opening replaces the whole ISP state with defaults, so picture settings and flips from an
// earlier session do not carry over. A second open fails before that reset and leaves the running
// state untouched.
extern "C" int IMP_ISP_Open(void) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (m.isp.open) return -1;
  m.isp = imp_host::IspState{};
  m.isp.open = true;
  return 0;
}

// Fails while a sensor is still added, so the way down is IMP_ISP_DisableSensor,
// IMP_ISP_DelSensor, then this call.
extern "C" int IMP_ISP_Close(void) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.isp.open || m.isp.sensor_added) return -1;
  m.isp.open = false;
  return 0;
}

extern "C" int IMP_ISP_AddSensor(IMPSensorInfo *pinfo) {
  if (pinfo == nullptr) return -1;
  const auto fitted = imp_host::detected_sensor();
  // A name may fill all 32 bytes without a terminator; strnlen keeps the read inside the array.
  const std::string name(pinfo->name, strnlen(pinfo->name, sizeof pinfo->name));
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.isp.open || m.isp.sensor_added) return -1;
  // An empty `fitted` is tested first, so its name is read only when a sensor was detected.
  if (!fitted || name != fitted->name) {
    IMP_LOG_ERR("ISP", "sensor %s not found (fitted: %s)\n", name.c_str(), fitted ? fitted->name : "none");
    return -1;
  }
  m.isp.sensor_added = true;
  m.isp.mode = *fitted;
  m.isp.info = *pinfo;
  // The native rate becomes a fraction over 1, for example 20 frames a second as 20/1.
  m.isp.fps_num = static_cast<uint32_t>(fitted->fps);
  m.isp.fps_den = 1;
  return 0;
}

extern "C" int IMP_ISP_DelSensor(IMPSensorInfo *pinfo) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  // The sensor must be disabled first, and only the name has to match the added one; bus and GPIO
  // fields are not compared.
  if (pinfo == nullptr || !m.isp.sensor_added || m.isp.sensor_enabled ||
      strncmp(pinfo->name, m.isp.info.name, sizeof pinfo->name) != 0)
    return -1;
  m.isp.sensor_added = false;
  return 0;
}

extern "C" int IMP_ISP_EnableSensor(void) {
  auto &m = media();
  {
    std::lock_guard lock(m.mu);
    if (!m.isp.sensor_added || m.isp.sensor_enabled) return -1;
    // Set under the lock before the start, so a second caller arriving meanwhile gets -1 and the
    // sensor is not started twice.
    m.isp.sensor_enabled = true;
  }
  // Runs after the inner scope has released m.mu.
  m.start_sensor();
  return 0;
}

extern "C" int IMP_ISP_DisableSensor(void) {
  auto &m = media();
  {
    std::lock_guard lock(m.mu);
    // The sensor cannot be stopped under a running media system; IMP_System_Exit has to come
    // first.
    if (!m.isp.sensor_enabled || m.system_running) return -1;
    m.isp.sensor_enabled = false;
  }
  m.stop_sensor();
  return 0;
}

extern "C" int IMP_ISP_EnableTuning(void) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  // Needs an enabled sensor. Repeating the call while tuning is on succeeds, unlike a repeated
  // IMP_ISP_DisableTuning.
  if (!m.isp.sensor_enabled) return -1;
  m.isp.tuning = true;
  return 0;
}

extern "C" int IMP_ISP_DisableTuning(void) {
  auto &m = media();
  std::lock_guard lock(m.mu);
  if (!m.isp.tuning) return -1;
  // Only the switch is cleared; the tuned values stay in the state and apply again when read after
  // re-enabling.
  m.isp.tuning = false;
  return 0;
}

extern "C" int IMP_ISP_Tuning_SetSensorFPS(uint32_t fps_num, uint32_t fps_den) {
  return tuning([&](imp_host::IspState &s) {
    // Compares by multiplying in 64 bits, which neither overflows nor rounds. With a limit of 30,
    // 61/2 is refused because 61 > 60, whereas an integer division would give 30 and let it
    // through.
    if (fps_num == 0 || fps_den == 0 || fps_num > static_cast<uint64_t>(imp_host::kMaxSensorFps) * fps_den) return -1;
    s.fps_num = fps_num;
    s.fps_den = fps_den;
    return 0;
  });
}

extern "C" int IMP_ISP_Tuning_GetSensorFPS(uint32_t *fps_num, uint32_t *fps_den) {
  if (fps_num == nullptr || fps_den == nullptr) return -1;
  // Both halves are copied under one lock, so a caller cannot get the numerator of one rate with
  // the denominator of another.
  return tuning([&](imp_host::IspState &s) {
    *fps_num = s.fps_num;
    *fps_den = s.fps_den;
    return 0;
  });
}

// Makes a setter and getter pair for one byte-sized field of the state. The setter needs no range
// check because every unsigned char value is accepted.
#define IMP_HOST_UCHAR_SETTING(Name, field)                                                         \
  extern "C" int IMP_ISP_Tuning_Set##Name(unsigned char v) {                                       \
    return tuning([&](imp_host::IspState &s) { s.field = v; return 0; });                          \
  }                                                                                                \
  extern "C" int IMP_ISP_Tuning_Get##Name(unsigned char *v) {                                      \
    if (v == nullptr) return -1;                                                                   \
    return tuning([&](imp_host::IspState &s) { *v = s.field; return 0; });                         \
  }
IMP_HOST_UCHAR_SETTING(Brightness, brightness)
IMP_HOST_UCHAR_SETTING(Contrast, contrast)
IMP_HOST_UCHAR_SETTING(Saturation, saturation)
IMP_HOST_UCHAR_SETTING(Sharpness, sharpness)
#undef IMP_HOST_UCHAR_SETTING

extern "C" int IMP_ISP_Tuning_SetISPRunningMode(IMPISPRunningMode mode) {
  // A C caller can pass any integer as the enum, so values other than the two modes are refused.
  if (mode != IMPISP_RUNNING_MODE_DAY && mode != IMPISP_RUNNING_MODE_NIGHT) return -1;
  // Kept as a single flag, which also selects the readings given by IMP_ISP_Tuning_GetEVAttr and
  // IMP_ISP_Tuning_GetWB_Statis.
  return tuning([&](imp_host::IspState &s) { s.night = mode == IMPISP_RUNNING_MODE_NIGHT; return 0; });
}

extern "C" int IMP_ISP_Tuning_GetISPRunningMode(IMPISPRunningMode *pmode) {
  if (pmode == nullptr) return -1;
  return tuning([&](imp_host::IspState &s) {
    *pmode = s.night ? IMPISP_RUNNING_MODE_NIGHT : IMPISP_RUNNING_MODE_DAY;
    return 0;
  });
}

extern "C" int IMP_ISP_Tuning_SetAntiFlickerAttr(IMPISPAntiflickerAttr attr) {
  // The range test relies on the enumerators being consecutive, 0 to 2.
  if (attr < IMPISP_ANTIFLICKER_DISABLE || attr > IMPISP_ANTIFLICKER_60HZ) return -1;
  return tuning([&](imp_host::IspState &s) { s.antiflicker = attr; return 0; });
}

extern "C" int IMP_ISP_Tuning_GetAntiFlickerAttr(IMPISPAntiflickerAttr *pattr) {
  if (pattr == nullptr) return -1;
  return tuning([&](imp_host::IspState &s) { *pattr = s.antiflicker; return 0; });
}

namespace {

// The member pointer chooses which flip is written, so the horizontal and vertical calls share one
// check and one locked path.
int set_flip(IMPISPTuningOpsMode mode, bool imp_host::IspState::*field) {
  if (mode != IMPISP_TUNING_OPS_MODE_DISABLE && mode != IMPISP_TUNING_OPS_MODE_ENABLE) return -1;
  return tuning([&](imp_host::IspState &s) { s.*field = mode == IMPISP_TUNING_OPS_MODE_ENABLE; return 0; });
}

int get_flip(IMPISPTuningOpsMode *pmode, bool imp_host::IspState::*field) {
  if (pmode == nullptr) return -1;
  // With tuning off the lambda does not run, so *pmode keeps its old content and the caller must
  // look at the result first.
  return tuning([&](imp_host::IspState &s) {
    *pmode = s.*field ? IMPISP_TUNING_OPS_MODE_ENABLE : IMPISP_TUNING_OPS_MODE_DISABLE;
    return 0;
  });
}

}  // namespace

extern "C" int IMP_ISP_Tuning_SetISPHflip(IMPISPTuningOpsMode mode) { return set_flip(mode, &imp_host::IspState::hflip); }
extern "C" int IMP_ISP_Tuning_GetISPHflip(IMPISPTuningOpsMode *p) { return get_flip(p, &imp_host::IspState::hflip); }
extern "C" int IMP_ISP_Tuning_SetISPVflip(IMPISPTuningOpsMode mode) { return set_flip(mode, &imp_host::IspState::vflip); }
extern "C" int IMP_ISP_Tuning_GetISPVflip(IMPISPTuningOpsMode *p) { return get_flip(p, &imp_host::IspState::vflip); }

extern "C" int IMP_ISP_Tuning_SetHiLightDepress(uint32_t strength) {
  // Any 32-bit strength is stored as given, without a range check.
  return tuning([&](imp_host::IspState &s) { s.hilight = strength; return 0; });
}

extern "C" int IMP_ISP_Tuning_GetHiLightDepress(uint32_t *strength) {
  if (strength == nullptr) return -1;
  return tuning([&](imp_host::IspState &s) { *strength = s.hilight; return 0; });
}

extern "C" int IMP_ISP_Tuning_GetEVAttr(IMPISPEVAttr *attr) {
  if (attr == nullptr) return -1;
  // Nothing is measured: the night flag picks one of two fixed records, for example 8000
  // microseconds of exposure by day and 40000 by night.
  return tuning([&](imp_host::IspState &s) {
    // A bright day scene, or a dark one with long exposure and high gain.
    *attr = s.night ? IMPISPEVAttr{2400000, 40000, 0, 2048, 1024, 0} : IMPISPEVAttr{24000, 8000, 0, 1024, 1024, 0};
    return 0;
  });
}

extern "C" int IMP_ISP_Tuning_GetWB_Statis(IMPISPWB *wb) {
  if (wb == nullptr) return -1;
  // Chosen by the same flag: equal red and blue gains of 256 at night, 420 and 380 by day.
  return tuning([&](imp_host::IspState &s) {
    *wb = s.night ? IMPISPWB{ISP_CORE_WB_MODE_AUTO, 256, 256} : IMPISPWB{ISP_CORE_WB_MODE_AUTO, 420, 380};
    return 0;
  });
}
