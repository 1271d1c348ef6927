// Placeholder until the day/night service is built: every entry point succeeds
// without touching the hardware.
#include "ircut_handle.h"

int ircut_handle_init(SystemIrcutParam *param) { return param == nullptr ? -1 : 0; }
int ircut_handle_start() { return 0; }
int ircut_handle_stop() { return 0; }
int ircut_handle_uninit() { return 0; }
int ircut_handle_state_get(SystemIrcutState *) { return 0; }
int ircut_handle_color_night_state_get(int *) { return 0; }
