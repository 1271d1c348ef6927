#pragma once
// Inside of the person runner, for its own files and its tests: one pass of
// the detection thread over a snapped frame, the box expiry before it, the
// intrusion test and the OSD calls the boxes are drawn with.
#include <imp/imp_ivs.h>

#include <ctime>

// OSD region of the person boxes, in group 0 (main) and group 1 (sub).
inline constexpr int PERSON_OSD_REGION = 9;

struct person_osd_ops {
  int (*draw)(int group, int region, int x0, int y0, int x1, int y1, int colour);
  int (*show)(int group, int region, int show, void *bitmap);
};
// Replaces the OSD calls (NULL: back to ingenic_osd_DrawRECT / _Show).
void ingenic_person_osd_ops_set(const person_osd_ops *ops);

// The thread's own times: last person notification and last intrusion hit.
struct person_pass_times {
  time_t last_person = 0;
  time_t last_hit = 0;
};

// Start of a pass: hides the drawn boxes once the seventh pass in a row found
// nobody (the pass right after a detection does not count).
void person_box_expiry();
// Runs the kit on frame and handles its boxes (drawing, reports, tracker).
// 0; -1 when a kit call failed (the thread ends).
int person_pass(IMPIVSInterface *kit, IMPFrameInfo *frame, person_pass_times *times);
// End of the thread: every box hidden on both groups, counts reset.
void person_boxes_clear();

// Whether (x, y) lies inside the intrusion quadrilateral of the kept settings
// (even-odd crossings over its four corners in order). false without settings.
bool Check_Intrusion_Area(int x, int y);
