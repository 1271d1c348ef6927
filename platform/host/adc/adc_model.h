#pragma once
// The SoC's auxiliary ADC ("/dev/jz_adc_aux_0", the light sensor) as a device
// model behind the device-node seam. It answers what the camera's driver
// offers:
//   - ioctl 2 (int * in millivolts): sets the reference voltage;
//   - ioctl 0 enables the converter, ioctl 1 disables it;
//   - each read of at least 4 bytes returns one 32-bit reading (the light
//     level), -EIO while the converter is disabled.
// Tests set the light level and look at the converter's state. A test or a
// person outside the camd process sets it by writing a decimal number into
// kAdcLevelFile of the device root; while that file holds a number, reads
// return it.
#include <cstdint>

namespace camd::host {

inline constexpr const char *kAdcAuxNode = "/dev/jz_adc_aux_0";
inline constexpr const char *kAdcLevelFile = "/var/lib/hostadc/level";
inline constexpr unsigned long kAdcIoctlEnable = 0;
inline constexpr unsigned long kAdcIoctlDisable = 1;
inline constexpr unsigned long kAdcIoctlSetVref = 2;

// Registers the model (the node appears in the device root's /dev). 0, also
// when it is registered already.
int host_adc_register();
void host_adc_unregister();

// The reading the next read returns (any thread) while the level file holds
// none.
void host_adc_set_level(int32_t level);
// What the driver was last told: converter on, reference voltage (0 until set).
bool host_adc_enabled();
int32_t host_adc_vref();

}  // namespace camd::host
