#pragma once
// The data path's state: frame readers, buffers, queues, the video send state
// and the four tasks. One record for the process.
#include <atomic>
#include <cstdint>
#include <vector>

#include "array_queue.h"
#include "nvr_data.h"
#include "shm_stream.h"
#include "stop_thread.h"
#include "stream_assembler.h"

struct NvrVideoSendState {
  bool restart = false;
  bool wait_key = false;
  bool send_now = false;
  uint32_t last_no = 0;  // 0: none sent yet
};

struct NvrDataState {
  shm_stream *vread_main = nullptr;
  shm_stream *vread_sub = nullptr;
  shm_stream *aread = nullptr;
  std::vector<uint8_t> video_buf;
  std::vector<uint8_t> audio_buf;
  StreamAssembler assembler;
  array_queue *recv_queue = nullptr;
  array_queue *send_queue = nullptr;
  NvrVideoSendState video;
  std::atomic<NVR_cmd_handler_t> cmd_handler{nullptr};
  camd::StopThread recv_task;
  camd::StopThread video_task;
  camd::StopThread audio_task;
  camd::StopThread msg_task;
};

NvrDataState &nvr_data();

// One step of each task (exposed for the tasks' loops and their tests).
int NVR_send_video();
int NVR_send_audio();
int NVR_Data_Send_Msg();
// The receive thread's handling of one queued element.
void NVR_data_recv_element(const uint8_t *element);
