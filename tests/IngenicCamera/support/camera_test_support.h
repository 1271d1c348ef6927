#pragma once
// Helpers of the camera pipeline tests.
#include <string>
#include <string_view>

#include "camera_param.h"
#include "log_capture.h"
#include "temp_root.h"

namespace camd::test {

// The camera part of app.json's built-in capability set.
camera_capset default_camera_capset();
// The same, reordered as the camera parameters take it.
camera_default_capset default_camera_caps();

// Camera parameters as a fresh camera with the given sensor would load them,
// then made cheap for tests: main stream main_w x main_h at main_fps, sub
// stream sub_w x sub_h at sub_fps, both of the given payload type.
struct SmallStreams {
  const char *sensor = "sc3335";
  int type = 265;
  int main_w = 320, main_h = 180;
  float main_fps = 10;
  int sub_w = 160, sub_h = 96;
  float sub_fps = 15;
};
camera_param small_camera_param(const TempRoot &root, const SmallStreams &s = {});
// H.264 streams of a sensor mounted upright (pictures show the test
// picture's quadrants where it draws them), both at fps.
SmallStreams upright_h264(int main_w, int main_h, int sub_w, int sub_h, float fps);

}  // namespace camd::test
