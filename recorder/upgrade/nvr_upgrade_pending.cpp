// Stand-in until the upgrade over the link is built: no upgrade is ever in
// progress and received blocks are not stored. Whoever builds the upgrade
// replaces this file.
#include "nvr_upgrade.h"

int NVR_Upgrade_Status_Get() { return 0; }
int NVR_Upgrade_Data_Put(const void *, int, uint32_t) { return -1; }
int NVR_cmd_upgrade_handle(const uint8_t *, int, uint8_t *, int) { return -1; }
