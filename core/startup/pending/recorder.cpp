// Stand-in until the recorder link is built: every operation succeeds and does nothing.
#include "module_entries.h"

int NVR_module_init(app_param *) { return 0; }
int NVR_module_start() { return 0; }
int NVR_Module_stop() { return 0; }
int NVR_module_uninit() { return 0; }
