#pragma once
// The transceiver's start-up: open the device nodes, load the register shadow,
// program the PMU, RF and baseband registers, calibrate the VCO, apply the
// lower-MAC settings and load the hopping table. Runs at every chip start.
#include <cstdint>

#include "chip/lmac_config.h"

// Result codes of the initialisation.
inline constexpr int kRfErrNoDevice = -192;  // a device node cannot be opened
inline constexpr int kRfErrVcoCal = -193;    // the VCO calibration failed (not forced)

// 0, kRfErrNoDevice, or the result of dalfam_lmac_initial_rf. Fills the
// configuration's defaults and keeps a successful calibration's table words.
int lmac_init(RfLmacConfig &c);
// PMU, RF and baseband set-up with the VCO calibration: 0 or kRfErrVcoCal.
int dalfam_lmac_initial_rf(RfLmacConfig &c);
// Up to tries calibrations, wait_ms each; the four RF 7-10 table words go to
// out (when given) on success. 0 or -1.
int vco_calibrate(int tries, uint32_t wait_ms, uint32_t out[4]);
// Lower-MAC settings of the configuration (role, timing, ids, power).
void lmac_apply_settings(const RfLmacConfig &c);
