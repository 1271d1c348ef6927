// Boot step: the auxiliary ADC that the light sensor is read from.
#include "adc_model.h"
#include "boot_steps.h"

namespace camd::board {

void adc_boot() { camd::host::host_adc_register(); }

}  // namespace camd::board
