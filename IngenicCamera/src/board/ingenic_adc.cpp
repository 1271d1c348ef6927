// The auxiliary ADC through the device-node seam, and the sysutils ADC.
#include "ingenic_adc.h"

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include <imp/imp_log.h>

#include "devnode.h"
#include "sysutils/su_adc.h"
#include "utils_log.h"

namespace {

// Tag of the sysutils lines in the SDK's log.
constexpr const char *kTag = "ingenic_adc";
constexpr const char *kAdcAuxPrefix = "/dev/jz_adc_aux_";
constexpr int kAdcAuxIndex = 0;
constexpr unsigned long kAdcEnable = 0;
constexpr unsigned long kAdcDisable = 1;
constexpr unsigned long kAdcSetVref = 2;
constexpr int32_t kAdcVrefMv = 1800;

// One descriptor shared by all callers, -1 while closed. The mutex is held through each open, read
// and close, so a reading cannot run on a descriptor that is being closed.
struct AdcHandle {
  std::mutex mu;
  int fd = -1;
};

AdcHandle &adc() {
  static AdcHandle h;
  return h;
}

}  // namespace

int Ingenic_Adc_Handle_Init() {
  AdcHandle &h = adc();
  std::lock_guard lock(h.mu);
  // A second init while the device is open succeeds without repeating the requests.
  if (h.fd >= 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "%s%d", kAdcAuxPrefix, kAdcAuxIndex);
  int fd = devnode_open(path, O_RDONLY);
  if (fd < 0) {
    LOG_E("sample_adc:open error !");
    return -1;
  }
  // Stored before the requests below, so Ingenic_Adc_Handle_UnInit can still close the device when
  // one of them fails.
  h.fd = fd;
  int32_t vref = kAdcVrefMv;
  // The reference is set first, so the converter is not enabled without it.
  int rc = devnode_ioctl(fd, kAdcSetVref, &vref);
  if (rc != 0) {
    LOG_E("Failed to set reference voltage!");
    return rc;
  }
  return devnode_ioctl(fd, kAdcEnable, nullptr);
}

int Ingenic_Adc_Handle_UnInit() {
  AdcHandle &h = adc();
  std::lock_guard lock(h.mu);
  if (h.fd < 0) return 0;
  // Has to come before the close, since the request needs the open descriptor.
  devnode_ioctl(h.fd, kAdcDisable, nullptr);
  devnode_close(h.fd);
  h.fd = -1;
  return 0;
}

int Ingenic_Adc_Handle_Get(int channel) {
  (void)channel;
  AdcHandle &h = adc();
  std::lock_guard lock(h.mu);
  if (h.fd < 0) return -1;
  int32_t value = 0;
  // A read of fewer than four bytes counts as a failure, so a partly filled value is not returned.
  if (devnode_read(h.fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return -1;
  return value;
}

int Ingenic_System_ADC_Init() {
  // The sysutils pair reports 1 for success and 0 for failure, unlike the handle functions above,
  // where 0 is success.
  if (SU_ADC_Init() != 0) {
    IMP_LOG_ERR(kTag, "SU_ADC_Init failed\n");
    return 0;
  }
  for (int chn = 0; chn < 2; chn++) {
    if (SU_ADC_EnableChn(chn) != 0) {
      IMP_LOG_ERR(kTag, "SU_ADC_EnableChn(%d) failed\n", chn);
      return 0;
    }
  }
  return 1;
}

int Ingenic_System_ADC_Uninit() {
  if (SU_ADC_Exit() != 0) {
    IMP_LOG_ERR(kTag, "SU_ADC_Exit failed\n");
    return 0;
  }
  for (int chn = 0; chn < 2; chn++) {
    if (SU_ADC_DisableChn(chn) != 0) {
      IMP_LOG_ERR(kTag, "SU_ADC_DisableChn(%d) failed\n", chn);
      return 0;
    }
  }
  return 1;
}
