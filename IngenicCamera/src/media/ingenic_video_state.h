#pragma once
// The video layer's one state record, shared by its files.
#include <imp/imp_encoder.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "camera_param.h"
#include "cmtx.h"
#include "ingenic_video.h"
#include "ingenic_video_attr.h"
#include "shm_stream.h"

struct ingenic_video_channel {
  std::atomic<int> stop{1};  // the stream task ends when this is 1
  std::thread task;
  IMPEncoderStream stream{};  // used by the task only
  cmtx mutex = nullptr;       // publication against a channel rebuild
  shm_stream *writer = nullptr;
  std::vector<uint8_t> buffer;  // one assembled frame
  uint64_t pts = 0;             // milliseconds
  // Rate printout of the task.
  uint64_t stat_bytes = 0;
  uint64_t stat_frames = 0;
  uint64_t stat_since_ms = 0;
};

struct ingenic_video_state {
  ingenic_video_channel chn[INGENIC_VIDEO_CHANNELS];
  isp_info *isp = nullptr;
  venc_info *venc = nullptr;
  std::thread yuv_task;
  std::atomic<int> yuv_stop{1};
  std::atomic<bool> yuv_running{false};  // the grab thread has not ended yet
  camera_yuv_cb yuv_cb = nullptr;
  ingenic_video_attr attr{};
};

ingenic_video_state &ingenic_video();

// Starts and stops the stream task of a channel.
int ingenic_video_task_start(int chn);
void ingenic_video_task_stop(int chn);

bool ingenic_video_valid_chn(int chn);
