// Stand-in until recorder discovery is built: nothing is started. Whoever
// builds discovery replaces this file.
#include "nvr_discovery.h"

int NVR_Disconvery_Start() { return 0; }
