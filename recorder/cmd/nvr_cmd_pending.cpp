// Stand-ins of the command side until its handlers are built: the callbacks
// registered with other modules do nothing. Whoever builds the command
// handlers replaces this file.
#include "nvr_cmd.h"
#include "utils_log.h"

void NVR_alarm_cb(int, int, uint32_t, int) {}
void NVR_alarm_area_cb(camera_motion_area_info) {}
