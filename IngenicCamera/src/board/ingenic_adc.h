#pragma once
// The board's analogue inputs: the auxiliary ADC device that the light sensor
// is read from, and the SoC's sysutils ADC, whose channels 0 and 1 are enabled
// while the camera module runs (nothing is read through it).

// Opens "/dev/jz_adc_aux_0", sets the 1800 mV reference and enables the
// converter. 0, the failing request's result, or -1 when the device cannot be
// opened.
int Ingenic_Adc_Handle_Init();
// Disables the converter and closes the device. 0.
int Ingenic_Adc_Handle_UnInit();
// One raw reading (the device delivers one channel; channel is not used), or
// -1 when the device is not open or the read fails. Reads are serialised.
int Ingenic_Adc_Handle_Get(int channel);

// Sysutils ADC up (init, channels 0 and 1) and down (exit, channels 0 and 1),
// each stopping at the first failure, which goes to the SDK's log. 1 / 0.
int Ingenic_System_ADC_Init();
int Ingenic_System_ADC_Uninit();
