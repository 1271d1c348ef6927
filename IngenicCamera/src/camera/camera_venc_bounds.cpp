/*
 * Decides which stream and ISP settings can run, combining the encoder's limits with the sensor's
 * size and frame rate.
 */
#include "camera_venc_bounds.h"

bool camera_rcmode_ok(int stored_mode) {
  switch (stored_mode) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 8:
      return true;
    default:
      return false;
  }
}

bool camera_venc_size_ok(const isp_info &isp, int width, int height) {
  // A sensor side that is not positive counts as unknown and leaves the encoder's maximum.
  const int max_w = isp.width > 0 ? isp.width : kVencMaxWidth;
  const int max_h = isp.height > 0 ? isp.height : kVencMaxHeight;
  return venc_side_ok(width, max_w) && venc_side_ok(height, max_h);
}

bool camera_framerate_ok(const isp_info &isp, double fps) {
  return venc_framerate_ok(fps) && (isp.source_frame < 1 || fps <= isp.source_frame);
}

bool camera_flicker_ok(int mode) { return mode >= 0 && mode <= 2; }
