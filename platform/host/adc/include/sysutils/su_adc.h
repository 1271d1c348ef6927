#pragma once
// The SoC vendor's system-utilities ADC, as the camera calls it.
//
// Host stand-in: no converter behind it. The calls keep the init and channel
// state so that the caller's sequence can be checked, and succeed (0) unless
// a test made the named call fail (su_adc_host.h).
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

