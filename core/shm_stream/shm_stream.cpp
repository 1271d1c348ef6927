/*
 * Passes frames from a writer to several readers through one region of records, slots and data.
 * Create checks the arguments, acquires the region and claims a record under the attach lock. Put
 * fills a slot and its bytes, runs the reader callbacks, then advances the index in record 0;
 * readers compare their own index with that one. Equal indices mean nothing is pending, so n slots
 * show at most n - 1 pending frames. Destroy gives back the record and the region reference.
 */
#include "shm_stream.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shm_callback_table.h"
#include "shm_region.h"
#include "utils_log.h"

namespace {

using camd::ring::attach_lock;
using camd::ring::callback_of;
using camd::ring::callback_token;
using camd::ring::region_acquire;
using camd::ring::region_release;

// The words of the user records are shared by the writer and the readers
// without a common lock: every access goes through an atomic view. The write
// index is stored with release order after the slot and the bytes are
// complete, and read with acquire order before a reader looks at a slot.
uint32_t load(uint32_t &word, std::memory_order order = std::memory_order_relaxed) {
  return std::atomic_ref<uint32_t>(word).load(order);
}
void store(uint32_t &word, uint32_t value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<uint32_t>(word).store(value, order);
}
// A negative delta works through unsigned wrap-around: -1 becomes 0xffffffff, and 3 plus that
// gives 2.
void add(uint32_t &word, int32_t delta) {
  std::atomic_ref<uint32_t>(word).fetch_add(uint32_t(delta), std::memory_order_relaxed);
}

bool is_reader(const shm_stream *h) { return h != nullptr && h->role == SHM_STREAM_ROLE_READER; }
bool is_writer(const shm_stream *h) { return h != nullptr && h->role == SHM_STREAM_ROLE_WRITER; }

shm_stream_user &writer_record(shm_stream *h) { return h->user[0]; }
shm_stream_user &own_record(shm_stream *h) { return h->user[h->index]; }

bool same_id(const shm_stream_user &u, const char *id) {
  return std::strncmp(u.id, id, sizeof(u.id)) == 0;
}
void set_id(shm_stream_user &u, const char *id) {
  std::memset(u.id, 0, sizeof(u.id));
  std::strncpy(u.id, id, sizeof(u.id) - 1);
}

void print_table(shm_stream *h) {
  for (int i = 0; i < h->users; ++i) std::printf("%d=>%s ", i, h->user[i].id);
  std::printf("\n");
}

// Record 0 becomes the writer's; the ring starts empty for every reader that
// holds a record already.
void attach_writer(shm_stream *h, const char *id) {
  shm_stream_user &w = writer_record(h);
  h->index = 0;
  store(w.index, 0, std::memory_order_release);
  store(w.data_offset, 0);
  // The count restarts at zero and is rebuilt below from the records in use, so readers that
  // attached before the writer are counted once.
  store(w.readers, 0);
  set_id(w, id);
  for (int i = 1; i < h->users; ++i) {
    shm_stream_user &u = h->user[i];
    if (u.id[0] == '\0') continue;
    add(w.readers, 1);
    store(u.index, 0);
    LOG_I("reader user[%d].id:%s", i, u.id);
  }
}

// Takes the reader's own record again, or the first free one. False when
// every reader record is taken.
bool attach_reader(shm_stream *h, const char *id) {
  shm_stream_user &w = writer_record(h);
  for (int i = 1; i < h->users; ++i) {
    if (h->user[i].id[0] != '\0' && same_id(h->user[i], id)) {
      // This record was counted when it was first claimed, so the reader count is not raised
      // again.
      h->index = i;
      store(h->user[i].index, load(w.index, std::memory_order_acquire));
      return true;
    }
  }
  for (int i = 1; i < h->users; ++i) {
    shm_stream_user &u = h->user[i];
    if (u.id[0] != '\0') continue;
    h->index = i;
    store(u.index, load(w.index, std::memory_order_acquire));
    store(u.callback, 0);
    add(w.readers, 1);
    set_id(u, id);
    LOG_I("reader user[%d].id:%s", i, u.id);
    return true;
  }
  return false;
}

// Index of the slot a reader would read next, or -1 when nothing is pending.
int pending_slot(shm_stream *h) {
  uint32_t mine = load(own_record(h).index) % uint32_t(h->slots);
  uint32_t next = load(writer_record(h).index, std::memory_order_acquire) % uint32_t(h->slots);
  return mine == next ? -1 : int(mine);
}

// Backs get and front, which differ only in move_on. The info is copied out, but data points into
// the ring, so the bytes are not kept once the writer reuses their place.
int peek(shm_stream *h, shm_frame_info *info, void **data, uint32_t *len, bool move_on) {
  if (!is_reader(h)) {
    if (len != nullptr) *len = 0;
    return -1;
  }
  cmtx_hold hold(h->mutex);
  int s = pending_slot(h);
  if (s < 0) {
    if (len != nullptr) *len = 0;
    return -1;
  }
  const shm_stream_slot &slot = h->slot[s];
  if (info != nullptr) *info = slot.info;
  if (data != nullptr) *data = h->data + slot.offset;
  if (len != nullptr) *len = slot.len;
  // Wraps at the end of the slot table: with 4 slots, reading slot 3 stores 0.
  if (move_on) store(own_record(h).index, uint32_t(s + 1) % uint32_t(h->slots));
  return 0;
}

}  // namespace

shm_stream *shm_stream_create(const char *id, const char *name, int users, int slots, int size, int role,
                              int kind) {
  // Two users are the least because record 0 is the writer's. Two slots are the least because with
  // one the index would stay 0 and no frame would ever look pending.
  if (id == nullptr || name == nullptr || users < 2 || slots < 2 || size <= 0 ||
      (role != SHM_STREAM_ROLE_READER && role != SHM_STREAM_ROLE_WRITER)) {
    LOG_E("bad ring arguments users:%d slots:%d size:%d role:%d", users, slots, size, role);
    return nullptr;
  }
  // Summed in 64 bits so that the limit check sees the true total. For 10 users, 100 slots and
  // 1000000 data bytes it is 480 + 6400 + 1000000 = 1006880.
  const long long bytes = (long long)users * sizeof(shm_stream_user) + (long long)slots * sizeof(shm_stream_slot) + size;
  if (bytes > 0x7fffffffLL) {
    LOG_E("sshm_stream_mmap error");
    return nullptr;
  }
  auto *h = static_cast<shm_stream *>(std::calloc(1, sizeof(shm_stream)));
  if (h == nullptr) return nullptr;
  // The zeroed handle supplies the terminator. This cut copy is the name used for both acquire and
  // release, so the two agree on the key.
  std::strncpy(h->name, name, sizeof(h->name) - 1);
  std::strncpy(h->id, id, sizeof(h->id) - 1);

  // Held until return, so finding a free record and claiming it is one step for parties of this
  // process.
  auto lock = attach_lock();
  void *region = region_acquire(h->name, int(bytes), kind);
  h->mutex = region != nullptr ? cmtx_create() : nullptr;
  if (h->mutex == nullptr) {
    LOG_E("sshm_stream_mmap error");
    if (region != nullptr) region_release(h->name, region, kind);
    std::free(h);
    return nullptr;
  }
  h->role = role;
  h->kind = kind;
  h->users = users;
  h->slots = slots;
  h->size = size;
  h->user = static_cast<shm_stream_user *>(region);
  // With 10 users the slots start at byte 480, and with 100 slots the data starts at byte 6880.
  h->slot = reinterpret_cast<shm_stream_slot *>(h->user + users);
  h->data = reinterpret_cast<uint8_t *>(h->slot + slots);
  LOG_I("addr:%p", region);

  bool attached = true;
  {
    cmtx_hold hold(h->mutex);
    if (role == SHM_STREAM_ROLE_WRITER) {
      attach_writer(h, id);
    } else {
      attached = attach_reader(h, id);
    }
    if (attached) print_table(h);
  }
  if (!attached) {
    // Every reader record is taken: nothing of the ring was touched.
    LOG_E("no free reader record in %s for %s", h->name, id);
    // Released before the handle is freed, since the name passed here lives in it.
    region_release(h->name, region, kind);
    cmtx_delete(h->mutex);
    std::free(h);
    return nullptr;
  }
  return h;
}

void shm_stream_destory(shm_stream *h) {
  if (h == nullptr) return;
  {
    // The inner scope ends both holds before the mutex is deleted and the handle freed.
    auto lock = attach_lock();
    cmtx_hold hold(h->mutex);
    shm_stream_user &mine = own_record(h);
    // A record that another handle of the same id took over meanwhile and
    // released is not this handle's to release again.
    if (mine.id[0] != '\0' && same_id(mine, h->id)) {
      // Only readers are counted in record 0; a writer just frees its id.
      if (is_reader(h)) {
        store(mine.callback, 0);
        add(writer_record(h).readers, -1);
      }
      std::memset(mine.id, 0, sizeof(mine.id));
    }
    region_release(h->name, h->user, h->kind);
  }
  cmtx_delete(h->mutex);
  std::free(h);
}

int shm_stream_put(shm_stream *writer, shm_frame frame) {
  if (!is_writer(writer)) return -1;
  shm_stream *h = writer;
  shm_stream_user &w = writer_record(h);
  if (load(w.readers) == 0) return -1;
  if (frame.len > uint32_t(h->size) || (frame.data == nullptr && frame.len > 0)) {
    LOG_E("%s frame of %u bytes refused, data area %d", h->name, frame.len, h->size);
    return -1;
  }
  cmtx_hold hold(h->mutex);
  const uint32_t next = load(w.index);
  shm_stream_slot &slot = h->slot[next % uint32_t(h->slots)];
  uint32_t offset = load(w.data_offset);
  // A frame is stored in one piece. With size 1000 and offset 900, 100 bytes still fit, but 200
  // bytes start again at 0. The 64-bit sum keeps a large length from wrapping past the check.
  if (uint64_t(offset) + frame.len > uint64_t(h->size)) offset = 0;
  slot.info = frame.info;
  slot.len = frame.len;
  slot.offset = offset;
  if (frame.len > 0) std::memcpy(h->data + offset, frame.data, frame.len);

  // Callbacks get the ring copy, not the caller's buffer. They run before the index advances, so a
  // get made inside one does not find this frame yet.
  shm_frame stored = frame;
  stored.data = h->data + offset;
  for (int i = 1; i < h->users; ++i) {
    // Token 0 maps to NULL, which passes over free records and readers without a callback.
    shm_stream_info_callback cb = callback_of(load(h->user[i].callback));
    if (cb != nullptr) cb(stored);
  }
  store(w.data_offset, offset + frame.len);
  // Nothing here checks for a full ring: when the new index lands on a reader's own, that reader
  // sees nothing pending.
  store(w.index, (next + 1) % uint32_t(h->slots), std::memory_order_release);
  return 0;
}

int shm_stream_get(shm_stream *reader, shm_frame_info *info, void **data, uint32_t *len) {
  return peek(reader, info, data, len, true);
}

int shm_stream_front(shm_stream *reader, shm_frame_info *info, void **data, uint32_t *len) {
  return peek(reader, info, data, len, false);
}

int shm_stream_skip(shm_stream *reader) {
  if (!is_reader(reader)) return -1;
  cmtx_hold hold(reader->mutex);
  int s = pending_slot(reader);
  if (s >= 0) store(own_record(reader).index, uint32_t(s + 1) % uint32_t(reader->slots));
  return 0;
}

int shm_stream_sync(shm_stream *reader) {
  if (!is_reader(reader)) return -1;
  cmtx_hold hold(reader->mutex);
  // Taking over the write index makes the two equal, which is the empty state.
  store(own_record(reader).index, load(writer_record(reader).index, std::memory_order_acquire));
  return 0;
}

int shm_stream_remains(shm_stream *reader) {
  if (!is_reader(reader)) return -1;
  cmtx_hold hold(reader->mutex);
  const uint32_t slots = uint32_t(reader->slots);
  uint32_t next = load(writer_record(reader).index, std::memory_order_acquire) % slots;
  uint32_t mine = load(own_record(reader).index) % slots;
  // Adding slots first keeps the unsigned difference from wrapping: with 8 slots, next 2 and mine
  // 6, (8 + 2 - 6) % 8 gives 4.
  return int((slots + next - mine) % slots);
}

// Works for either role and takes no mutex, as it is one atomic load.
int shm_stream_readers(shm_stream *h) {
  if (h == nullptr) return -1;
  return int(load(writer_record(h).readers));
}

int shm_stream_info_callback_register(shm_stream *reader, shm_stream_info_callback cb) {
  if (!is_reader(reader)) return -1;
  // A NULL callback gives token 0, so registering NULL clears the record just as unregister does.
  int64_t token = callback_token(cb);
  if (token < 0) {
    LOG_E("%s callback table full", reader->name);
    return -1;
  }
  cmtx_hold hold(reader->mutex);
  store(own_record(reader).callback, uint32_t(token));
  return 0;
}

int shm_stream_info_callback_unregister(shm_stream *reader) {
  if (!is_reader(reader)) return -1;
  cmtx_hold hold(reader->mutex);
  // Only the record is cleared; the table entry stays, so registering the same function later
  // gives the same token.
  store(own_record(reader).callback, 0);
  return 0;
}
