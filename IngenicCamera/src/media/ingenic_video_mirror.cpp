// Mirror and flip as one mode, whichever way the sensor is mounted.
#include "ingenic_isp.h"
#include "ingenic_video_state.h"
#include "utils_log.h"

namespace {

// Translates between the viewer's mode and the flip and mirror flags the sensor needs, with one
// table per mounting direction. Setting applies the pair to the ISP first and records it in the
// settings only when that succeeded. Getting searches the same table for the recorded pair, so the
// two agree as long as sensor_contrary does not change in between.
struct FlipMirror {
  int flip;
  int mirror;
};

// Index: mode 0..3; an upside-down sensor needs both turned the other way.
constexpr FlipMirror kUpright[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
constexpr FlipMirror kUpsideDown[4] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};

const FlipMirror *table() {
  const isp_info *isp = ingenic_video().isp;
  return isp != nullptr && isp->sensor_contrary != 0 ? kUpsideDown : kUpright;
}

}  // namespace

int ingenic_video_mirror_flip_set(int chn, int mode) {
  ingenic_video_state &s = ingenic_video();
  LOG_I("MirrorFlip_Set type [%d]", mode);
  // A mode outside 0..3 is taken as 3. Mode 1 on an upside-down sensor gives flip 1 and mirror 0.
  const FlipMirror fm = table()[mode >= 0 && mode <= 3 ? mode : 3];
  if (ingenic_isp_Setflip(fm.flip, fm.mirror) != 1) return 0;
  if (s.venc == nullptr) return 1;
  const int last = chn == -1 ? ingenic_video_channel_count() : 1;
  for (int n = 0; n < last; ++n) {
    s.venc->infos[n].flip = fm.flip;
    s.venc->infos[n].mirror = fm.mirror;
  }
  return 1;
}

int ingenic_video_mirror_flip_get(int chn, int *mode) {
  const ingenic_video_state &s = ingenic_video();
  if (mode == nullptr || s.venc == nullptr) return 0;
  const venc_chn_info &c = s.venc->infos[ingenic_video_valid_chn(chn) ? chn : 0];
  const FlipMirror *t = table();
  for (int m = 0; m < 4; ++m) {
    if (t[m].flip == c.flip && t[m].mirror == c.mirror) {
      *mode = m;
      return 1;
    }
  }
  return 0;
}
