// The module's ring readers and the fan-out of every frame to the stream
// subscribers, and the reset of camera.json.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "camera_handle.h"
#include "cmap.h"
#include "exec_cmd.h"
#include "shm_stream.h"
#include "utils_log.h"

namespace {

struct StreamState {
  // Guards the map's entries against being freed while the fan-out runs (the
  // fan-out runs on the writers' threads, registrations on callers').
  std::recursive_mutex mu;
  cmap subscribers{};
  bool map_ready = false;
  shm_stream *vread_main = nullptr;
  shm_stream *vread_sub = nullptr;
  shm_stream *aread = nullptr;
};

StreamState &streams() {
  // Never destroyed: the writers' threads may still fan out while a signal's
  // handler ends the process.
  static StreamState &s = *new StreamState;
  return s;
}

struct subscriber {
  char key[32];
  camera_stream_callback callback;
};

constexpr int kVideoKind = 0;
constexpr int kOtherKind = 1;

// Callbacks run with the lock held, so a slow subscriber delays the other readers' frames as well
// as registrations. Frames arriving before the map is set up or after it is torn down are dropped.
void camera_handle_stream_cb(shm_frame frame) {
  StreamState &s = streams();
  std::lock_guard lock(s.mu);
  if (!s.map_ready) return;
  // Types 96 and 265 are passed on as kind 0, everything else as kind 1.
  const int kind = frame.info.type == 96 || frame.info.type == 265 ? kVideoKind : kOtherKind;
  for (int i = 0;; i++) {
    cmap_entry *e = cmap_index_get(&s.subscribers, i);
    if (e == nullptr) break;
    const subscriber *sub = static_cast<const subscriber *>(e->value);
    if (sub->callback != nullptr) sub->callback(kind, frame.info.chn, frame.info, frame.data, 0);
  }
}

// Null on failure leaves the caller's slot empty, so the next camera_stream_buff_init tries that
// ring again.
shm_stream *open_reader(const char *id, const char *ring) {
  shm_stream *r = shm_stream_read_create(id, ring);
  if (r == nullptr) {
    LOG_E("shm_stream_read_create %s error", id);
    return nullptr;
  }
  shm_stream_info_callback_register(r, camera_handle_stream_cb);
  return r;
}

// The callback is removed before the stream is destroyed. Clearing the pointer makes a second
// close harmless and lets init open the reader again.
void close_reader(shm_stream *&r) {
  if (r == nullptr) return;
  shm_stream_info_callback_unregister(r);
  shm_stream_destory(r);
  r = nullptr;
}

}  // namespace

// Can be called repeatedly: only the parts that are not there yet are created. The map comes
// before the readers, so it is in place when their frames arrive.
int camera_stream_buff_init(const shm_stream_param *sizes) {
  StreamState &s = streams();
  if (sizes != nullptr) shm_stream_param_set(sizes);
  {
    std::lock_guard lock(s.mu);
    if (!s.map_ready) s.map_ready = cmap_init(&s.subscribers) == 0;
  }
  if (s.vread_main == nullptr) s.vread_main = open_reader("camera_stream_vread_main", SHM_STREAM_NAME_VIDEO_MAIN);
  if (s.vread_sub == nullptr) s.vread_sub = open_reader("camera_stream_vread_sub", SHM_STREAM_NAME_VIDEO_SUB);
  if (s.aread == nullptr) s.aread = open_reader("camera_stream_aread", SHM_STREAM_NAME_AUDIO_MAIN);
  return 0;
}

// The readers are closed before the map they fan out to is destroyed, and before the lock is
// taken.
int camera_stream_buff_uninit() {
  StreamState &s = streams();
  close_reader(s.vread_main);
  close_reader(s.vread_sub);
  close_reader(s.aread);
  std::lock_guard lock(s.mu);
  if (s.map_ready) cmap_destory(&s.subscribers);
  s.map_ready = false;
  return 0;
}

int camera_stream_callback_register(const camera_stream_cb_info *info) {
  if (info == nullptr || info->callback == nullptr) return -1;
  // One byte longer than the source and zeroed, so a key that fills its field without a terminator
  // still ends.
  char key[sizeof info->key + 1] = {};
  std::memcpy(key, info->key, sizeof info->key);
  if (key[0] == 0) return -1;
  StreamState &s = streams();
  std::lock_guard lock(s.mu);
  if (!s.map_ready) return -1;
  if (cmap_size(&s.subscribers) > CAMERA_STREAM_SUBSCRIBERS - 1) {
    LOG_W("register error, full infos");
    return -1;
  }
  auto *sub = static_cast<subscriber *>(std::calloc(1, sizeof(subscriber)));
  if (sub == nullptr) return -1;
  // Copies at most 31 characters; calloc has already zeroed the last byte.
  std::memcpy(sub->key, key, sizeof sub->key - 1);
  sub->callback = info->callback;
  if (cmap_pkey_insert(&s.subscribers, sub->key, sub) != 0) {
    LOG_E("cmap_pkey_insert error, %s maybe exist", sub->key);
    // The map did not take the entry, for example because the key exists, so it is still owned
    // here.
    std::free(sub);
    return -1;
  }
  LOG_I("cmap_pkey_insert success, key %s", sub->key);
  return 0;
}

int camera_stream_callback_unregister(const char *key) {
  if (key == nullptr) return -1;
  StreamState &s = streams();
  std::lock_guard lock(s.mu);
  // Looked up before the erase, since the pointer is needed to free the entry once it has left the
  // map.
  void *value = s.map_ready ? cmap_pkey_find(&s.subscribers, key) : nullptr;
  if (value == nullptr) {
    LOG_W("%s unregister subscribe error, never exist", key);
    return -1;
  }
  cmap_pkey_erase(&s.subscribers, key);
  std::free(value);
  LOG_W("%s unregister subscribe done", key);
  return 0;
}

int camera_handle_reset() {
  LOG_I("camera_handle_reset");
  // The pattern also removes files whose names continue after camera.json; the settings in memory
  // are not touched.
  exec_cmd("rm -rf /mnt/config/json/camera.json*");
  return 0;
}
