// Placeholder of the snapshot channel: it comes up, but no picture comes.
#include "ingenic_snap.h"

int Ingenic_Snap_Init(camera_param *) { return 1; }
int ingenic_snap_uninit() { return 1; }
int ingenic_snap_start() { return 1; }
int ingenic_snap_stop() { return 1; }
int ingenic_snap_once(const char *) { return 0; }
int ingenic_snap_to_buf(void *, int) { return 0; }
