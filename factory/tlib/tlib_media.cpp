// The media sender: one thread that sends the chosen video stream and the
// audio from the frame rings to one connection, one frame per message.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "api_thr.h"
#include "camera_cmd.h"
#include "sdk_cmd.h"
#include "shm_stream.h"
#include "tlib_internal.h"
#include "tlib_server.h"
#include "utils_log.h"

namespace {

constexpr int kFirstBuffer = 51200;
constexpr int kGrowthSlack = 32;
constexpr useconds_t kIdleUs = 5000;
// Head, "Ret", "Type" and the "Data" item's own head, before the frame head.
constexpr int kMessageOverhead = PROTO_HEAD_LEN + (PROTO_ITEM_HEAD_LEN + 3 + 1) + (PROTO_ITEM_HEAD_LEN + 4 + 5) +
                                 (PROTO_ITEM_HEAD_LEN + 4);
static_assert(kMessageOverhead + int(sizeof(FactureFrameHead)) == 83);

struct FactureMediaCtx {
  TlibConn *conn;  // the connection served
  int sock;
  int stream_id;
  int video_on;
  int audio_on;
  int connected;  // 1 while sending is allowed
  shm_stream *vread_main;
  shm_stream *vread_sub;
  shm_stream *aread;
  API_THR *thread;
};

FactureMediaCtx g_media{};
// Serialises start and stop of the sender among the connection threads.
std::mutex g_media_lock;

shm_stream *reader(const char *id, const char *ring) {
  shm_stream *r = shm_stream_read_create(id, ring);
  if (r == nullptr) LOG_E("facture_handle_init shm_stream_read_create error");
  return r;
}

// The growing send buffer of the sender thread.
struct SendBuffer {
  char *data = nullptr;
  int size = 0;
  ~SendBuffer() { std::free(data); }
  bool fit(int need) {
    if (need <= size) return true;
    auto *grown = static_cast<char *>(std::realloc(data, size_t(need) + kGrowthSlack));
    if (grown == nullptr) {
      LOG_AT(0, "realloc error");
      std::exit(-1);
    }
    data = grown;
    size = need + kGrowthSlack;
    return true;
  }
};

enum class Step { kSent, kNone, kFailed };

// Sends the next frame of r as a media message of the given type.
Step send_frame(API_THR *t, shm_stream *r, bool audio, SendBuffer &buf) {
  shm_frame_info info{};
  void *data = nullptr;
  uint32_t len = 0;
  if (r == nullptr || shm_stream_get(r, &info, &data, &len) != 0) return Step::kNone;
  // A value holds at most 0xffffff bytes: a larger frame cannot be framed.
  if (len > uint32_t(PROTO_VALUE_MAX) - sizeof(FactureFrameHead)) {
    LOG_E("frame of %u bytes too large to send", len);
    return Step::kNone;
  }
  int value_len = int(sizeof(FactureFrameHead) + len);
  buf.fit(kMessageOverhead + value_len);
  ProtoMsg msg{buf.data, 0, buf.size};
  PROTO_MakeAVDataMsg(&msg, nullptr, audio ? "Audio" : "Video", value_len);
  char *value = msg.data + msg.len - value_len;
  FactureFrameHead head{};
  uint8_t stream_byte = reinterpret_cast<const uint8_t *>(&info)[49];
  PROTO_FillFrameHead(&head, audio, info.type, info.is_key, info.len, info.fps, info.pts, stream_byte);
  std::memcpy(value, &head, sizeof head);
  std::memcpy(value + sizeof head, data, len);
  if (g_media.connected == 0 || API_THR_Triger(t) != 1) return Step::kSent;  // dropped
  return facture_Tlib_SessionSend(&g_media.conn->session, msg.data, msg.len) == 1 ? Step::kSent : Step::kFailed;
}

void *facture_MediaLoop(void *arg) {
  auto *t = static_cast<API_THR *>(arg);
  API_THR_GetUserCtx(t);
  LOG_I("force idr channel:%d num:%d", g_media.stream_id, 1);
  camera_venc_chn_value idr{g_media.stream_id, 1};
  if (int rc = SDK_Cmd_Impl(SDK_CMD_CAMERA_VENC_FORCE_IDR, &idr); rc != 0) {
    LOG_E("SDK_Cmd_Impl: SDK_CMD_CAMERA_VENC_FORCE_IDR Error, ERRCODE: %d", rc);
  }
  SendBuffer buf;
  buf.fit(kFirstBuffer - kGrowthSlack);
  shm_stream *video = g_media.stream_id != 0 ? g_media.vread_sub : g_media.vread_main;
  while (API_THR_Triger(t) == 1) {
    bool idle = true;
    if (g_media.video_on != 0) {
      Step s = send_frame(t, video, false, buf);
      if (s == Step::kFailed) break;
      if (s == Step::kNone) usleep(kIdleUs);
      idle = false;
    }
    if (g_media.audio_on != 0) {
      Step s = send_frame(t, g_media.aread, true, buf);
      if (s == Step::kFailed) break;
      if (s == Step::kNone) usleep(kIdleUs);
      idle = false;
    }
    if (idle) usleep(kIdleUs);
  }
  g_media.connected = 0;
  API_THR_Cancel(t);
  return nullptr;
}

// Ends the sender thread. Caller holds g_media_lock.
void stop_locked() {
  g_media.connected = 0;
  if (g_media.thread != nullptr) {
    API_THR_Destory(g_media.thread);
    g_media.thread = nullptr;
  }
  g_media.conn = nullptr;
}

}  // namespace

void tlib_media_init() {
  std::lock_guard<std::mutex> lock(g_media_lock);
  if (g_media.vread_main == nullptr) g_media.vread_main = reader("fac_vread_main", SHM_STREAM_NAME_VIDEO_MAIN);
  if (g_media.vread_sub == nullptr) g_media.vread_sub = reader("fac_vread_sub", SHM_STREAM_NAME_VIDEO_SUB);
  if (g_media.aread == nullptr) g_media.aread = reader("fac_aread", SHM_STREAM_NAME_AUDIO_MAIN);
}

void tlib_media_exit() {
  std::lock_guard<std::mutex> lock(g_media_lock);
  stop_locked();
  shm_stream_destory(g_media.vread_main);
  shm_stream_destory(g_media.vread_sub);
  shm_stream_destory(g_media.aread);
  g_media.vread_main = g_media.vread_sub = g_media.aread = nullptr;
}

void tlib_media_stop_all() {
  std::lock_guard<std::mutex> lock(g_media_lock);
  stop_locked();
}

void tlib_media_release(TlibConn *conn) {
  std::lock_guard<std::mutex> lock(g_media_lock);
  if (g_media.conn == conn) stop_locked();
}

int facture_StartConnected(TlibConn *conn) {
  if (conn == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_media_lock);
  // One sender at a time: a new start replaces the running one.
  stop_locked();
  g_media.conn = conn;
  g_media.sock = conn->sock;
  g_media.stream_id = conn->stream_id;
  g_media.video_on = conn->video_on;
  g_media.audio_on = conn->audio_on;
  g_media.connected = 1;
  // Live frames from here on, starting at the key frame asked for.
  shm_stream_sync(g_media.vread_main);
  shm_stream_sync(g_media.vread_sub);
  shm_stream_sync(g_media.aread);
  g_media.thread = API_THR_Create(nullptr, FACTURE_TLIB_STACK, facture_MediaLoop, nullptr);
  if (g_media.thread == nullptr) {
    LOG_E("API_THR_CreateEx facture_MediaLoop error");
    g_media.connected = 0;
    g_media.conn = nullptr;
    return 0;
  }
  return 1;
}

int facture_StopConnected(TlibConn *conn) {
  if (conn == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_media_lock);
  stop_locked();
  g_media.video_on = conn->video_on;
  g_media.audio_on = conn->audio_on;
  return 1;
}
