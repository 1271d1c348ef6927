// Bring-up and tear-down of the data path, and the loops of its four tasks.
#include "nvr_cmd.h"
#include "nvr_data_state.h"
#include "nvr_tx.h"
#include "utils_log.h"

// The first caller builds the record; the language makes other threads that arrive meanwhile wait
// for it.
NvrDataState &nvr_data() {
  // Never destroyed: a reboot or a signal may end the process on any thread.
  static auto *state = new NvrDataState;
  return *state;
}

namespace {

// A failed open is only logged: the reader stays null and init still returns 0.
shm_stream *open_reader(const char *id, const char *ring) {
  shm_stream *r = shm_stream_read_create(id, ring);
  if (r == nullptr) LOG_E("NVR_stream_init shm_stream_create error");
  return r;
}

// Only a lost link counts, so the message task also runs before login succeeds; otherwise the
// queued DeviceLogin could never leave.
bool logged_out() { return g_NVR_tx_interface.get_status() == CONNECT_STATUS_LOST; }

// The loop shared by the send tasks: idle while the link is lost, a short
// pause when nothing went out.
void send_loop(camd::StopThread &self, int (*send_one)(), int idle_ms) {
  // A send that returns 0 is followed by the next at once, so a backlog drains without pauses.
  while (!self.stopping()) {
    if (logged_out()) {
      self.sleep_ms(1000);
    } else if (send_one() != 0) {
      self.sleep_ms(idle_ms);
    }
  }
}

void NVR_data_recv_task(camd::StopThread &self) {
  NvrDataState &d = nvr_data();
  uint8_t element[NVR_MSG_ELEMENT_LEN];
  while (!self.stopping()) {
    if (array_queue_pop(d.recv_queue, element) != 0) {
      self.sleep_ms(100);
      continue;
    }
    NVR_data_recv_element(element);
    // With this pause a full queue of 15 elements takes at least 300 ms to work off.
    self.sleep_ms(20);
  }
}

}  // namespace

int NVR_data_deal_init() {
  NvrDataState &d = nvr_data();
  d.video = {};
  d.vread_main = open_reader("nvr_vread_main", SHM_STREAM_NAME_VIDEO_MAIN);
  d.vread_sub = open_reader("nvr_vread_sub", SHM_STREAM_NAME_VIDEO_SUB);
  d.aread = open_reader("nvr_aread", SHM_STREAM_NAME_AUDIO_MAIN);
  d.video_buf.assign(NVR_VIDEO_BUF_LEN, 0);
  d.audio_buf.assign(NVR_AUDIO_BUF_LEN, 0);
  d.assembler.reset();
  d.recv_queue = array_queue_create(NVR_MSG_QUEUE_SLOTS, NVR_MSG_ELEMENT_LEN);
  d.send_queue = array_queue_create(NVR_MSG_QUEUE_SLOTS, NVR_MSG_ELEMENT_LEN);
  d.cmd_handler = NVR_cmd_handle;
  // Registered last, because a received message goes straight into the assembler and receive queue
  // set up above.
  NVR_tx_callbacks_t cb{[](const void *data, int len) { NVR_data_on_msg(data, len); }, NVR_cmd_device_login,
                        NVR_cmd_heartbeat};
  g_NVR_tx_interface.register_cb(&cb);
  return 0;
}

int NVR_data_deal_start() {
  NvrDataState &d = nvr_data();
  // Each loop polls the stop flag of its own task; capturing d by reference holds because the
  // record is never destroyed.
  d.video_task.start("wvr_video_data", [&d] { send_loop(d.video_task, NVR_send_video, 10); });
  d.audio_task.start("wvr_audio_data", [&d] { send_loop(d.audio_task, NVR_send_audio, 10); });
  d.msg_task.start("wvr_msg_data", [&d] { send_loop(d.msg_task, NVR_Data_Send_Msg, 50); });
  d.recv_task.start("nvr_recv", [&d] { NVR_data_recv_task(d.recv_task); });
  return 0;
}

int NVR_data_deal_stop() {
  NvrDataState &d = nvr_data();
  d.recv_task.stop();
  d.video_task.stop();
  d.audio_task.stop();
  d.msg_task.stop();
  return 0;
}

// Call only after NVR_data_deal_stop: the task loops use these queues and readers.
int NVR_data_deal_uninit() {
  NvrDataState &d = nvr_data();
  array_queue_destory(d.recv_queue);
  array_queue_destory(d.send_queue);
  // on_packet tests recv_queue for null and then skips queuing.
  d.recv_queue = d.send_queue = nullptr;
  shm_stream_destory(d.aread);
  shm_stream_destory(d.vread_sub);
  shm_stream_destory(d.vread_main);
  d.aread = d.vread_sub = d.vread_main = nullptr;
  d.video_buf.clear();
  d.audio_buf.clear();
  d.assembler.reset();
  d.video = {};
  d.cmd_handler = nullptr;
  return 0;
}
