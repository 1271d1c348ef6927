// The capability set of app.json applied over the loaded camera.json.
#include <initializer_list>

#include "camera_handle.h"
#include "ingenic_motion.h"

namespace {

// Copies a capability word into its copy and the settings it drives when
// they differ. true when it changed anything.
bool apply(int32_t cap, int32_t &copy, std::initializer_list<int32_t *> driven) {
  if (copy == cap) return false;
  copy = cap;
  for (int32_t *f : driven) *f = cap;
  return true;
}

}  // namespace

int camera_handle_capset_check(const camera_capset *cap) {
  if (cap == nullptr) return 0;
  camera_param *p = camera_handle_param();
  camera_ability &a = p->camera_ability;
  const ai_capset &ai = cap->ai_capset;
  bool changed = camera_handle_osd_param_adapt() == 0;
  changed |= apply(ai.motionDet, a.motion_det, {&p->motion_info.enable});
  changed |= apply(ai.motionTrack, a.motion_track, {&p->motion_info.tracker_enable});
  changed |= apply(ai.personDet, a.person_det,
                   {&p->personDet_info.enable, &p->personDet_info.invasion_enable});
  changed |= apply(ai.soundDet, a.sound_det, {&p->audio_detect_info.enable});
  changed |= apply(ai.personTrack, a.person_track, {&p->personDet_info.tracker_enable});
  changed |= apply(ai.petbodyDet, a.petbody_det, {&p->petbodyDet_info.enable});
  changed |= apply(ai.vehicleDet, a.vehicle_det, {&p->vehicleDet_info.enable});
  changed |= apply(ai.faceDet, a.face_det, {&p->faceDet_info.enable});
  changed |= apply(ai.lineDet, a.line_det, {&p->lineDet_info.enable});

  const motion_capset_mode &mode = cap->motion_capset.mode;
  motion_alarmmode &grid = p->motion_info.alarmmode;
  if (mode.rect_x != grid.rect_x || mode.rect_y != grid.rect_y) {
    // A grid the record cannot hold is refused and the stored one stays.
    if (camera_handle_motion_area_set(mode.rect_x, mode.rect_y, &p->motion_info) == 0) {
      grid.rect_x = mode.rect_x;
      grid.rect_y = mode.rect_y;
      changed = true;
    }
  }
  if (changed) camera_param_save(p);
  return 0;
}
