#pragma once
// The camera module driven over the SDK bus as the other modules drive it, and
// what its stream subscriber sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_cmd.h"
#include "camera_handle.h"
#include "camera_test_support.h"
#include "kinfo.h"
#include "sdk_cmd.h"
#include "wait_until.h"

namespace camd::test {

inline constexpr const char *kCameraJson = "/mnt/config/json/camera.json";

// A frame as the subscriber got it.
struct Seen {
  int kind;
  int chn;
  shm_frame_info info;
};

inline std::mutex g_seen_mu;
inline std::vector<Seen> g_seen;

inline void on_frame(int kind, int channel, shm_frame_info info, void *data, int zero) {
  if (data == nullptr || zero != 0) return;
  std::lock_guard lock(g_seen_mu);
  g_seen.push_back({kind, channel, info});
}

inline std::vector<Seen> seen() {
  std::lock_guard lock(g_seen_mu);
  return g_seen;
}

inline void forget_seen() {
  std::lock_guard lock(g_seen_mu);
  g_seen.clear();
}

class CameraModuleRig : public RootTest {
 protected:
  void TearDown() override { SDK_Cmd_Impl(SDK_CMD_CAMERA_UNINIT, nullptr); }

  // camera.json from the record, the command table, INIT with cap_.
  void init_with(const camera_param &p) {
    forget_seen();
    ASSERT_EQ(camera_param_save(&p), 0);
    camera_cmd_register();
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_INIT, &cap_), 0);
  }
  void subscribe() {
    camera_stream_cb_info info{};
    std::snprintf(info.key, sizeof info.key, "test");
    info.callback = on_frame;
    ASSERT_EQ(SDK_Cmd_Impl(SDK_CMD_CAMERA_STREAM_CB_REGISTER, &info), 0);
  }
  // At least n frames of one kind (0 video, 1 audio) and channel seen (since
  // the last forget_seen).
  bool frames_of(int chn, int n, int kind = 0) {
    return wait_until(
        [&] {
          int count = 0;
          for (const Seen &f : seen()) count += f.kind == kind && f.chn == chn;
          return count >= n;
        },
        std::chrono::seconds(10));
  }
  std::unique_ptr<camera_param> stored() {
    auto p = std::make_unique<camera_param>();
    std::string text = root.read(kCameraJson);
    EXPECT_NE(cjson_string2object(camera_param_kinfo, text.c_str(), p.get()), nullptr);
    return p;
  }

  LogCapture log{root};
  camera_capset cap_ = default_camera_capset();
};

}  // namespace camd::test
