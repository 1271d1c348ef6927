#pragma once
// Motion detection on the sub stream's analysis channel, over a grid of cells.
#include "camera_cmd.h"
#include "camera_param.h"

// Lays a grid of rect_y rows and rect_x columns over motion->width x height
// (cell enable flags untouched). 0; -1 (logged, nothing changed) when a side
// is below 1 or the grid has more than 200 cells.
int camera_handle_motion_area_set(int rect_x, int rect_y, motion_info *motion);
// Whether a grid of rect_x columns and rect_y rows fits the record's 200 cells
// (each side at least 1; sides of any size are judged without overflow).
bool camera_motion_grid_fits(int rect_x, int rect_y);

// Keeps the record (the caller's). 0.
int ingenic_motion_init(motion_info *motion);
int ingenic_motion_uninit();
// 0 running / stopped; another value is the detection kit's failure.
int ingenic_motion_start();
int ingenic_motion_stop();
// Trackers that detection calls. 0.
int ingenic_motion_tracker_register(int type, camera_motion_tracker_cb callback);
int ingenic_motion_ext_register(camera_motion_area_cb callback);
