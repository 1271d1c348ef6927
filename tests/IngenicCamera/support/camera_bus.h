#pragma once
// The camera module brought up over the SDK bus from settings a test chose
// (saved as camera.json before INIT), torn down at the end.
#include <gtest/gtest.h>

#include <memory>

#include "camera_cmd.h"
#include "camera_handle.h"
#include "camera_test_support.h"
#include "sdk_cmd.h"

namespace camd::test {

class CameraBus : public RootTest {
 protected:
  // INIT with the settings; START too when start is set.
  void bring_up(const camera_param &p, bool start) {
    ASSERT_EQ(camera_param_save(&p), 0);
    camera_cmd_register();
    cap_ = default_camera_capset();
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_INIT, &cap_), 0);
    up_ = true;
    if (start) {
      ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_START, nullptr), 0);
    }
  }
  void TearDown() override {
    if (up_) SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr);
  }
  // The module's running settings.
  camera_param &running() { return *camera_handle_param(); }

  LogCapture log{root};

 private:
  camera_capset cap_{};
  bool up_ = false;
};

}  // namespace camd::test
