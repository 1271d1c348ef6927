#pragma once
// JPEG snapshots from the sub stream's encoder group (encoder channel 2).
#include "camera_param.h"

// 1 / 0.
int Ingenic_Snap_Init(camera_param *param);
int ingenic_snap_uninit();
int ingenic_snap_start();
int ingenic_snap_stop();
// One picture into the file: 0, or -1.
int ingenic_snap_once(const char *path);
// One picture into buf (size bytes): bytes copied, 0 when no picture came, -1.
int ingenic_snap_to_buf(void *buf, int size);
