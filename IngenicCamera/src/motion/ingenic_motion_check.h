#pragma once
// Inside of motion detection, for its own files and its tests: the evaluation
// of one kit result and the OSD calls it outlines regions with.
#include <imp/imp_ivs_move.h>

// OSD group and region of the moving-region outline (the sub stream's).
inline constexpr int MOTION_OSD_GROUP = 1;
inline constexpr int MOTION_OSD_REGION = 8;
inline constexpr int MOTION_OSD_COLOUR = static_cast<int>(0xff00ff00u);

// The OSD calls the evaluation draws with (ingenic_osd_DrawRECT and
// ingenic_osd_Show unless replaced).
struct motion_osd_ops {
  int (*draw)(int group, int region, int x0, int y0, int x1, int y1, int colour);
  int (*show)(int group, int region, int show, void *bitmap);
};
// Replaces them (NULL: back to the OSD's own).
void ingenic_motion_osd_ops_set(const motion_osd_ops *ops);

// Evaluates one result against the grid of the kept motion_info: outlines,
// tracker and area callbacks. 1 for motion, 0 for none (also without a kept
// motion_info or a usable grid).
int IVS_MD_Check(const IVSMoveResult *result);
