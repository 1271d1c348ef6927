// Raw-picture grab of the sub stream's frame source.
#include <imp/imp_framesource.h>
#include <imp/imp_isp.h>

#include <system_error>

#include "api_thr.h"
#include "ingenic_video_state.h"
#include "utils_log.h"

namespace {

// Takes raw pictures from the frame source on a thread of its own and passes each to the callback
// until the stop flag is set. While it runs, the highlight depress is changed, and the saved level
// is put back at the end. The thread also ends by itself when no picture can be had, so a running
// flag tells a finished thread from a live one.
constexpr int kYuvChannel = 1;
// Highlight depress while raw pictures are taken.
constexpr uint32_t kGrabHiLight = 4;

void yuv_task() {
  API_THR_SetName("yuv_get");
  ingenic_video_state &s = ingenic_video();
  uint32_t saved = 0;
  IMP_ISP_Tuning_GetHiLightDepress(&saved);
  IMP_ISP_Tuning_SetHiLightDepress(kGrabHiLight);
  if (IMP_FrameSource_SetFrameDepth(kYuvChannel, 1) != 0) {
    LOG_E("%s(%d):IMP_FrameSource_SetFrameDepth failed\n", __func__, __LINE__);
  } else {
    LOG_I("%s(%d):Ingenic Get YUV Bufffer\n", __func__, __LINE__);
    while (s.yuv_stop.load() != 1) {
      IMPFrameInfo *frame = nullptr;
      if (IMP_FrameSource_GetFrame(kYuvChannel, &frame) != 0 || frame == nullptr) {
        LOG_E("%s(%d):IMP_FrameSource_GetFrame failed\n", __func__, __LINE__);
        break;
      }
      if (s.yuv_cb != nullptr) {
        s.yuv_cb(reinterpret_cast<void *>(frame->virAddr), static_cast<int>(frame->width),
                 static_cast<int>(frame->height), 0);
      }
      // The picture goes back right after the callback, which must therefore copy whatever it
      // wants to keep.
      IMP_FrameSource_ReleaseFrame(kYuvChannel, frame);
    }
  }
  IMP_ISP_Tuning_SetHiLightDepress(saved);
  IMP_FrameSource_SetFrameDepth(kYuvChannel, 0);
  // Comes last: once this is false, a new start may join this thread and make another, which saves
  // the highlight level anew.
  s.yuv_running = false;
}

}  // namespace

int ingenic_yuv_start(camera_yuv_cb cb) {
  ingenic_video_state &s = ingenic_video();
  if (s.yuv_task.joinable()) {
    if (s.yuv_running.load()) {
      LOG_W("ingenic_yuv_get_task is going");
      return 0;
    }
    s.yuv_task.join();  // ended by itself
  }
  s.yuv_cb = cb;
  s.yuv_stop = 0;
  s.yuv_running = true;
  try {
    s.yuv_task = std::thread(yuv_task);
  } catch (const std::system_error &) {
    s.yuv_stop = 1;
    s.yuv_running = false;
    LOG_E("pthread_create ingenic_yuv_get_task error");
    return -1;
  }
  return 0;
}

int ingenic_yuv_stop() {
  ingenic_video_state &s = ingenic_video();
  s.yuv_stop = 1;
  if (s.yuv_task.joinable()) s.yuv_task.join();
  return 0;
}
