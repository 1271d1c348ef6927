/*
 * Builds camera settings for tests in stages: a fixed capability set, the same set converted by
 * camera_handle_param_cat, then parameters initialised from it whose two video streams are
 * overridden from a SmallStreams. upright_h264 fills such a SmallStreams for the caller to pass
 * on.
 */
#include "camera_test_support.h"

#include <memory>
#include <string>

namespace camd::test {

camera_capset default_camera_capset() {
  camera_capset c{};
  c.venc_capset[0] = {265, 1920, 1080, 10, 768, 30, 30, 49};
  c.venc_capset[1] = {265, 640, 360, 15, 300, 15, 30, 49};
  c.aenc_capset = {1, 1, 1, 1, 0, 19, 8000, 0, {}};
  c.adec_capset = {19, 8000};
  c.osd_capset.osd_mode = 0;
  c.osd_capset.osd_point[0] = {20, 20, 0};
  c.osd_capset.osd_point[1] = {10, 10, 0};
  c.osd_capset.snap_osd_point = {8, 6, 0};
  c.osd_capset.logo_point[0] = {1670, 1000, 0};
  c.osd_capset.logo_point[1] = {564, 332, 0};
  c.ai_capset = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  c.motion_capset.mode = {8, 6};
  c.shm_stream_param.ring[0] = {786432, 45};
  c.shm_stream_param.ring[1] = {307200, 45};
  c.shm_stream_param.ring[2] = {20480, 60};
  c.shm_stream_param.ring[3] = {102400, 1000};
  return c;
}

camera_default_capset default_camera_caps() {
  const camera_capset c = default_camera_capset();
  camera_default_capset out{};
  camera_handle_param_cat(&c, &out);
  return out;
}

camera_param small_camera_param(const TempRoot &root, const SmallStreams &s) {
  // Written before camera_param_init runs, so the sensor name is already in the root by then; the
  // default gives "sensor :sc3335".
  root.write("/proc/jz/sinfo/info", std::string("sensor :") + s.sensor + "\n");
  const camera_default_capset caps = default_camera_caps();
  auto p = std::make_unique<camera_param>();
  camera_param_init(p.get(), &caps);
  venc_chn_info *c = p->venc_info.infos;
  // Only type, size and frame rate are replaced, and the rest stays as camera_param_init left it.
  // With the defaults, channel 0 becomes 320x180 at 10 and channel 1 160x96 at 15.
  c[0].type = c[1].type = s.type;
  c[0].width = s.main_w;
  c[0].height = s.main_h;
  c[0].framerate = s.main_fps;
  c[1].width = s.sub_w;
  c[1].height = s.sub_h;
  c[1].framerate = s.sub_fps;
  return *p;
}

SmallStreams upright_h264(int main_w, int main_h, int sub_w, int sub_h, float fps) {
  SmallStreams s;
  s.sensor = "sc2335";
  s.type = 96;
  s.main_w = main_w;
  s.main_h = main_h;
  s.main_fps = fps;
  s.sub_w = sub_w;
  s.sub_h = sub_h;
  s.sub_fps = fps;
  return s;
}

}  // namespace camd::test
