/*
 * Link messages that queue nothing: login reports failure, the others success.
 */
#include "nvr_cmd.h"

int NVR_cmd_device_login() { return -1; }
int NVR_cmd_heartbeat() { return 0; }
int NVR_cmd_link_signal_report(int) { return 0; }
