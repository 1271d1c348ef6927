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
// Sensitivity levels 1..5, one min_pos entry each.
bool camera_motion_sensitivity_ok(int sensitivity);
// Index of the first cell of the record's grid without width or height, or -1
// when every cell has both (the detection kit divides by them).
int camera_motion_empty_cell(const motion_info &motion);
// Whether the detection kit takes the record as it is: a grid that fits, a
// picture with a pixel for each column and row, every cell of the grid with
// width and height, a sensitivity in range. When not, the reason is logged
// (prefixed by what) and false returned.
bool camera_motion_settings_ok(const motion_info &motion, const char *what);

// Keeps the record (the caller's). 0.
int ingenic_motion_init(motion_info *motion);
int ingenic_motion_uninit();
// 0 running / stopped; another value is the detection kit's failure.
int ingenic_motion_start();
int ingenic_motion_stop();
// Trackers that detection calls. 0.
int ingenic_motion_tracker_register(int type, camera_motion_tracker_cb callback);
int ingenic_motion_ext_register(camera_motion_area_cb callback);
