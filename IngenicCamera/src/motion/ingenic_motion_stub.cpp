// Placeholder of the motion detector: it starts and stops without detecting.
#include "ingenic_motion.h"

int ingenic_motion_init(motion_info *) { return 0; }
int ingenic_motion_uninit() { return 0; }
int ingenic_motion_start() { return 0; }
int ingenic_motion_stop() { return 0; }
int ingenic_motion_tracker_register(int, camera_motion_tracker_cb) { return 0; }
int ingenic_motion_ext_register(camera_motion_area_cb) { return 0; }
