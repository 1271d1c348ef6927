// The live media sends: main-stream video with the lost-frame and
// wait-for-key-frame rules, and audio frames as they come.
#include <cstring>

#include "camera_cmd.h"
#include "nvr_data_state.h"
#include "nvr_tx.h"
#include "utils_log.h"
#include "omvex_msg.h"

namespace {

// A frame pending after a send that is at least this long goes out at once.
constexpr uint32_t kSendAtOnceLen = 0x5000;

// Head, frame information and frame bytes into buf; false when they do not fit.
bool build_media_packet(std::vector<uint8_t> &buf, const shm_frame_info &info, const void *data, uint32_t len) {
  // The head length is taken from the buffer size, not added to len, so a huge len cannot wrap
  // around; the first test keeps that subtraction from going below zero.
  if (buf.size() < NVR_MEDIA_HEAD_LEN || len > buf.size() - NVR_MEDIA_HEAD_LEN) return false;
  // The announced size counts the frame information as well as the frame bytes, but not the
  // message head.
  QorProto_Vop_MakePkgHead(buf.data(), len + sizeof(shm_frame_info), PKG_TYPE_MEDIA);
  std::memcpy(buf.data() + OMVEX_MSG_HEAD_LEN, &info, sizeof(info));
  std::memcpy(buf.data() + NVR_MEDIA_HEAD_LEN, data, len);
  return true;
}

}  // namespace

// Used after each login and after a gap: the readers are synced first, then every channel is asked
// for an IDR frame, which a decoder can start from.
int NVR_data_stream_start() {
  NvrDataState &d = nvr_data();
  shm_stream_sync(d.vread_main);
  shm_stream_sync(d.vread_sub);
  shm_stream_sync(d.aread);
  for (int chn = 0; chn < CAMERA_STREAM_CHANNELS; chn++) {
    camera_venc_chn_value idr{chn, 1};
    SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FORCE_IDR, &idr);
  }
  return 0;
}

int NVR_send_video() {
  NvrDataState &d = nvr_data();
  NvrVideoSendState &v = d.video;
  // Both flags stay set while logged out, so the first call after login restarts the streams and
  // sends nothing before a key frame.
  if (g_NVR_tx_interface.get_status() != CONNECT_STATUS_LOGGED_IN) {
    v.restart = true;
    v.wait_key = true;
    return -1;
  }
  if (v.restart) {
    v.restart = false;
    NVR_data_stream_start();
  }
  // A lone frame is held until another follows it, unless the previous call set send_now.
  if (shm_stream_remains(d.vread_main) < 2 && !v.send_now) return -1;
  v.send_now = false;
  shm_frame_info info{};
  void *data = nullptr;
  uint32_t len = 0;
  if (shm_stream_get(d.vread_main, &info, &data, &len) != 0) return -1;

  // A last_no of 0 means no frame has been taken yet. After 7, frame 8 is in sequence and 9 is a
  // gap.
  bool in_sequence = v.last_no == 0 || info.frame_no == v.last_no + 1;
  if (!in_sequence && !v.wait_key) {
    LOG_E("buffer lost frame %d %d, is_key:%d", static_cast<int>(info.frame_no), static_cast<int>(v.last_no),
          info.is_key);
    // A gap that ends on a key frame needs no restart, as that frame decodes without the lost
    // ones.
    if (info.is_key != 1) {
      LOG_E("wait I frame");
      NVR_data_stream_start();
      v.wait_key = true;
      return -1;
    }
  }
  if (v.wait_key && info.is_key != 1) return -1;

  // Recorded before the send, so a failed send is not also taken for a gap; wait_key alone then
  // holds back the frames up to the next key frame.
  v.last_no = info.frame_no;
  v.wait_key = false;
  if (!build_media_packet(d.video_buf, info, data, len)) {
    // Larger than the packet buffer: lost like a failed send.
    LOG_W("video frame %u bytes does not fit the %d-byte packet, wait i frame", len, NVR_VIDEO_BUF_LEN);
    v.wait_key = true;
  } else if (g_NVR_tx_interface.send(NVR_TX_KIND_VIDEO, d.video_buf.data(),
                                     static_cast<int>(len) + NVR_MEDIA_HEAD_LEN) != 0) {
    LOG_W("send video failed, wait i frame");
    v.wait_key = true;
  }

  uint32_t next_len = 0;
  // Only the length of the next frame is asked for; from 20480 bytes on, the next call skips the
  // two-frame rule.
  if (shm_stream_front(d.vread_main, nullptr, nullptr, &next_len) == 0 && next_len >= kSendAtOnceLen) {
    LOG_W("last frame length is out of range: %d, send immediately!", static_cast<int>(next_len));
    v.send_now = true;
  }
  return 0;
}

int NVR_send_audio() {
  NvrDataState &d = nvr_data();
  if (g_NVR_tx_interface.get_status() != CONNECT_STATUS_LOGGED_IN) return -1;
  shm_frame_info info{};
  void *data = nullptr;
  uint32_t len = 0;
  if (shm_stream_get(d.aread, &info, &data, &len) != 0) return -1;
  if (!build_media_packet(d.audio_buf, info, data, len)) {
    LOG_W("audio frame %u bytes does not fit the %d-byte packet, dropped", len, NVR_AUDIO_BUF_LEN);
    return 0;
  }
  // The result is ignored: a failed audio frame is not repeated, and no later frame waits because
  // of it.
  g_NVR_tx_interface.send(NVR_TX_KIND_AUDIO, d.audio_buf.data(), static_cast<int>(len) + NVR_MEDIA_HEAD_LEN);
  return 0;
}
