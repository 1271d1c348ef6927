// The four standard rings and their sizes.
#include <array>
#include <cstring>
#include <mutex>

#include "shm_stream.h"
#include "utils_log.h"

namespace {

using ring_size = shm_stream_size;

// The position in this table is the ring number: g_sizes and the ring array of shm_stream_param
// use the same order, so reordering one alone gives a ring another's sizes.
// SHM_STREAM_NAME_AUDIO_MAIN, for example, is found at 2 and takes {20480, 60} by default.
constexpr std::array<const char *, SHM_STREAM_RINGS> kNames = {SHM_STREAM_NAME_VIDEO_MAIN, SHM_STREAM_NAME_VIDEO_SUB,
                                                SHM_STREAM_NAME_AUDIO_MAIN, SHM_STREAM_NAME_AUDIO_ADEC};

std::mutex g_sizes_lock;
// The defaults of app.json until the camera module hands its own.
std::array<ring_size, SHM_STREAM_RINGS> g_sizes = {{{786432, 45}, {307200, 45}, {20480, 60}, {102400, 1000}}};

int ring_of(const char *name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (std::strcmp(name, kNames[i]) == 0) return int(i);
  }
  return -1;
}

shm_stream *create_standard(const char *id, const char *name, int role) {
  int ring = ring_of(name);
  if (ring < 0) {
    LOG_E("unkown name:%s", name != nullptr ? name : "(null)");
    return nullptr;
  }
  ring_size rs;
  {
    // Both values are copied under the lock, so they come from the same setting, and
    // shm_stream_create then runs without holding it.
    std::lock_guard<std::mutex> lock(g_sizes_lock);
    rs = g_sizes[size_t(ring)];
  }
  return shm_stream_create(id, name, SHM_STREAM_USERS, rs.slots, rs.size, role, SHM_STREAM_KIND_PROCESS);
}

}  // namespace

// create_standard reads the table when it is called, so new sizes reach only the rings created
// after this returns.
int shm_stream_param_set(const shm_stream_param *p) {
  if (p == nullptr) return -1;
  std::lock_guard<std::mutex> lock(g_sizes_lock);
  for (size_t i = 0; i < g_sizes.size(); ++i) g_sizes[i] = p->ring[i];
  return 0;
}

// A null name skips the comparison and is refused in create_standard; readers, unlike this writer,
// keep the id they pass.
shm_stream *shm_stream_write_create(const char *id, const char *name) {
  // The speaker ring's writer has one name whoever writes it.
  if (name != nullptr && std::strcmp(name, SHM_STREAM_NAME_AUDIO_ADEC) == 0) id = SHM_STREAM_NAME_AUDIO_ADEC;
  return create_standard(id, name, SHM_STREAM_ROLE_WRITER);
}

shm_stream *shm_stream_read_create(const char *id, const char *name) {
  return create_standard(id, name, SHM_STREAM_ROLE_READER);
}
