// Host stand-in of the sysutils ADC: state only, no readings of its own.
#include <mutex>
#include <string>

#include "su_adc_host.h"

namespace camd::host {
namespace {

struct SuAdc {
  std::mutex mu;
  bool initialised = false;
  bool enabled[kSuAdcChannels] = {};
  std::string failing;
};

SuAdc &su() {
  static SuAdc s;
  return s;
}

bool fails(const char *call) { return su().failing == call; }

}  // namespace

void su_adc_host_fail(const char *call) {
  std::lock_guard lock(su().mu);
  su().failing = call != nullptr ? call : "";
}

bool su_adc_host_initialised() {
  std::lock_guard lock(su().mu);
  return su().initialised;
}

bool su_adc_host_channel_enabled(int chn) {
  std::lock_guard lock(su().mu);
  return chn >= 0 && chn < kSuAdcChannels && su().enabled[chn];
}

}  // namespace camd::host

using camd::host::kSuAdcChannels;

extern "C" int SU_ADC_Init(void) {
  auto &s = camd::host::su();
  std::lock_guard lock(s.mu);
  if (camd::host::fails("SU_ADC_Init")) return -1;
  s.initialised = true;
  return 0;
}

extern "C" int SU_ADC_Exit(void) {
  auto &s = camd::host::su();
  std::lock_guard lock(s.mu);
  if (camd::host::fails("SU_ADC_Exit") || !s.initialised) return -1;
  s.initialised = false;
  return 0;
}

extern "C" int SU_ADC_EnableChn(uint32_t chn) {
  auto &s = camd::host::su();
  std::lock_guard lock(s.mu);
  if (camd::host::fails("SU_ADC_EnableChn") || !s.initialised || chn >= kSuAdcChannels) return -1;
  s.enabled[chn] = true;
  return 0;
}

extern "C" int SU_ADC_DisableChn(uint32_t chn) {
  auto &s = camd::host::su();
  std::lock_guard lock(s.mu);
  if (camd::host::fails("SU_ADC_DisableChn") || chn >= kSuAdcChannels) return -1;
  s.enabled[chn] = false;
  return 0;
}

extern "C" int SU_ADC_GetChnValue(uint32_t chn, int *value) {
  auto &s = camd::host::su();
  std::lock_guard lock(s.mu);
  if (camd::host::fails("SU_ADC_GetChnValue") || value == nullptr || chn >= kSuAdcChannels ||
      !s.enabled[chn])
    return -1;
  *value = 0;
  return 0;
}
