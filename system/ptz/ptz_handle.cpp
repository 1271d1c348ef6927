// Placeholder until the pan/tilt service is built: requests are accepted and
// nothing moves; the self check counts as done at once.
#include "ptz_handle.h"

int ptz_handle_init(SystemPtzParam *param, PtzParamSaveCallback) { return param == nullptr ? -1 : 0; }
int ptz_handle_uninit() { return 0; }
int ptz_handle_start() { return 0; }
int ptz_handle_stop() { return 0; }
int ptz_handle_cmd_set(int, int type, int, int, int, int, int, int, int) { return type > 19 ? -1 : 0; }
int ptz_handle_cmd_get(int, int *) { return 0; }
int ptz_self_check_status_get() { return 1; }
