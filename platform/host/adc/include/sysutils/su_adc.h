#pragma once
// The SoC vendor's system-utilities ADC, as the camera calls it.
//
// Host stand-in: no converter behind it. The calls keep the init and channel
// state so that the caller's sequence can be checked, and succeed (0) unless
// a test made the named call fail with su_adc_host_fail().
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int SU_ADC_Init(void);
int SU_ADC_Exit(void);
int SU_ADC_EnableChn(uint32_t chn);
int SU_ADC_DisableChn(uint32_t chn);
int SU_ADC_GetChnValue(uint32_t chn, int *value);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace camd::host {
// Channels the stand-in knows (0 and 1, as on the board).
inline constexpr int kSuAdcChannels = 2;
// Which of the calls above fails (-1) from now on: "SU_ADC_Init",
// "SU_ADC_EnableChn", ...; an empty name lets every call succeed again.
void su_adc_host_fail(const char *call);
bool su_adc_host_initialised();
bool su_adc_host_channel_enabled(int chn);
}  // namespace camd::host
#endif
