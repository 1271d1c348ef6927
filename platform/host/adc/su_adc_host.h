#pragma once
// Controls of the host's sysutils ADC stand-in (sysutils/su_adc.h) for tests.
#include "sysutils/su_adc.h"

namespace camd::host {
// Channels the stand-in knows (0 and 1, as on the board).
inline constexpr int kSuAdcChannels = 2;
// Which of the SU_ADC calls fails (-1) from now on: "SU_ADC_Init",
// "SU_ADC_EnableChn", ...; an empty name lets every call succeed again.
void su_adc_host_fail(const char *call);
bool su_adc_host_initialised();
bool su_adc_host_channel_enabled(int chn);
}  // namespace camd::host
