// Stand-in of the button callback until pairing from the button is built:
// it only logs.
#include "nvr_cmd.h"
#include "utils_log.h"

void NVR_on_btn_status(int event, int) { LOG_W("NVR_on_btn_status type: %d", event); }
