#pragma once
// Drives the video layer as the camera module does (init, bind, start, stop,
// unbind, uninit) on small streams, and reads what reaches the rings.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "camera_test_support.h"
#include "ingenic_venc.h"
#include "ingenic_video.h"
#include "shm_stream.h"

namespace camd::test {

struct RingFrame {
  shm_frame_info info{};
  std::vector<uint8_t> data;
};

class VideoPipeline : public RootTest {
 protected:
  // Loads the settings of a fresh camera and shrinks the streams.
  void configure(const SmallStreams &s = {}) { param = std::make_unique<camera_param>(small_camera_param(root, s)); }

  void init() {
    if (!param) configure();
    ingenic_video_init(&param->isp_info, &param->venc_info);
    inited = true;
    for (int n = 0; n < 2; ++n) {
      readers[n] = shm_stream_read_create("pipeline_test", n == 0 ? "VIDEO_MAIN" : "VIDEO_SUB");
    }
  }
  // Init, bind and start; false when the start failed.
  bool run() {
    init();
    ingenic_system_bind();
    bound = true;
    started = ingenic_video_start() == 1;
    return started;
  }
  void stop() {
    if (started) ingenic_video_stop();
    started = false;
  }
  void TearDown() override {
    stop();
    if (bound) ingenic_system_unbind();
    for (auto *&r : readers) {
      shm_stream_destory(r);
      r = nullptr;
    }
    if (inited) ingenic_video_uninit();
  }

  // The next frame of a stream, waiting up to timeout for it. The default only
  // ends a wait for frames that should come: a loaded machine under sanitizers
  // takes seconds to open a full-HD encoder, so it is generous.
  bool next(int chn, RingFrame *out, std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      void *data = nullptr;
      uint32_t len = 0;
      if (readers[chn] != nullptr && shm_stream_get(readers[chn], &out->info, &data, &len) == 0) {
        const auto *b = static_cast<const uint8_t *>(data);
        out->data.assign(b, b + len);
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // count frames of a stream (fewer when they stop coming).
  std::vector<RingFrame> take(int chn, int count) {
    std::vector<RingFrame> out;
    RingFrame f;
    while (static_cast<int>(out.size()) < count && next(chn, &f)) out.push_back(f);
    return out;
  }

  std::unique_ptr<camera_param> param;
  shm_stream *readers[2] = {};
  bool inited = false;
  bool bound = false;
  bool started = false;
};

}  // namespace camd::test
