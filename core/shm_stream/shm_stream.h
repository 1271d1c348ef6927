#pragma once
// Named frame rings: one writer and up to nine readers per ring, each reader at
// its own pace. The writer copies every frame once into the ring; readers get a
// pointer to the stored bytes. No lock is shared between the parties of a ring:
// each handle's mutex serialises only the calls made on that handle, and the
// writer publishes a frame by advancing the write index once the slot and its
// bytes are complete. A reader that falls a full ring behind loses those frames
// (the writer never waits), and bytes it still points at are overwritten once
// the writer has gone round the data area.
//
// A ring is one region of users * 48 + slots * 64 + size bytes: the user
// records (record 0 the writer's), the frame slots, then the data area.
#include <cstddef>
#include <cstdint>

#include "cmtx.h"
#include "shm_stream_param.h"

// The four rings of the system.
inline constexpr const char *SHM_STREAM_NAME_VIDEO_MAIN = "VIDEO_MAIN";
inline constexpr const char *SHM_STREAM_NAME_VIDEO_SUB = "VIDEO_SUB";
inline constexpr const char *SHM_STREAM_NAME_AUDIO_MAIN = "AUDIO_MAIN";
inline constexpr const char *SHM_STREAM_NAME_AUDIO_ADEC = "AUDIO_ADEC";

// User records of every standard ring: the writer and nine readers.
inline constexpr int SHM_STREAM_USERS = 10;

inline constexpr int SHM_STREAM_ROLE_READER = 1;
inline constexpr int SHM_STREAM_ROLE_WRITER = 2;
inline constexpr int SHM_STREAM_KIND_SYSV = 1;     // System V shared memory between processes
inline constexpr int SHM_STREAM_KIND_PROCESS = 2;  // memory of this process (the one in use)

// Stored with every frame and handed back unchanged; the ring never looks
// inside. The recorder link sends these 56 bytes as they are.
struct shm_frame_info {
  int32_t type;      // payload type: 96 H.264, 265 H.265, audio the encoder type
  int32_t is_key;    // 1 for a key frame (always 1 for audio)
  uint32_t frame_no; // consecutive per stream
  uint32_t len;
  uint64_t pts;
  uint32_t time;     // UTC seconds
  uint32_t fps;
  uint32_t width;
  uint32_t height;
  uint64_t utc_ms;
  uint8_t chn;       // stream index
  uint8_t reserved[7];
};
static_assert(sizeof(shm_frame_info) == 56);
static_assert(offsetof(shm_frame_info, frame_no) == 8);
static_assert(offsetof(shm_frame_info, pts) == 16);
static_assert(offsetof(shm_frame_info, time) == 24);
static_assert(offsetof(shm_frame_info, height) == 36);
static_assert(offsetof(shm_frame_info, utc_ms) == 40);
static_assert(offsetof(shm_frame_info, chn) == 48);

// A frame as handed to the put operation and to reader callbacks (by value).
struct shm_frame {
  shm_frame_info info;
  void *data;
  uint32_t len;
};
static_assert(offsetof(shm_frame, data) == 56);

// Called for every frame put, on the writer's thread while it holds its handle
// mutex; frame.data points at the stored copy in the ring. Must not block long.
typedef void (*shm_stream_info_callback)(shm_frame frame);

// One party's record in the ring (48 bytes). Record 0 is the writer's.
struct shm_stream_user {
  char id[32];           // the party's identifier; empty when the record is free
  uint32_t index;        // reader: next slot to read; record 0: next slot to write
  uint32_t data_offset;  // record 0: where the next frame's bytes go
  uint32_t readers;      // record 0: attached readers
  // Reader records: the frame callback, as a token of this process's callback
  // table (0 = none). A token keeps the record at 48 bytes with 64-bit pointers.
  uint32_t callback;
};
static_assert(sizeof(shm_stream_user) == 48);
static_assert(offsetof(shm_stream_user, index) == 32);
static_assert(offsetof(shm_stream_user, readers) == 40);

// One frame slot (64 bytes).
struct shm_stream_slot {
  uint32_t offset;  // of the frame's bytes in the data area
  uint32_t len;
  shm_frame_info info;
};
static_assert(sizeof(shm_stream_slot) == 64);
static_assert(offsetof(shm_stream_slot, info) == 8);

// The handle of one party on a ring; owned by that party.
struct shm_stream {
  shm_stream_user *user;  // the user records
  shm_stream_slot *slot;  // the slot table
  uint8_t *data;          // the data area
  cmtx mutex;             // serialises the calls made on this handle
  char name[20];          // ring name (cut to 19 characters)
  int index;              // own user record
  int slots;
  int users;
  int size;
  int role;               // SHM_STREAM_ROLE_*
  int kind;               // SHM_STREAM_KIND_*
  char id[32];            // the party's id, to release only a record still its own
};

// Stores the four {size, slots} pairs for later creates. Until the first call
// the rings get the defaults of app.json. 0; -1 for NULL.
int shm_stream_param_set(const shm_stream_param *p);

// A writer on one of the four standard rings, or NULL (an unknown name logs
// "unkown name:%s"). The writer of "AUDIO_ADEC" is always called "AUDIO_ADEC".
shm_stream *shm_stream_write_create(const char *id, const char *name);
// A reader on one of the four standard rings, or NULL.
shm_stream *shm_stream_read_create(const char *id, const char *name);
// Attaches a party to ring name (made on first use). A reader starts at the
// present write position; a reader id that holds a record already takes it
// again. NULL when the region cannot be had, when the arguments are out of
// range, or when every reader record is taken.
shm_stream *shm_stream_create(const char *id, const char *name, int users, int slots, int size, int role,
                              int kind);
// Detaches the party and frees the handle; the region goes with its last
// handle. NULL is ignored.
void shm_stream_destory(shm_stream *h);

// Copies the frame into the ring. 0; -1 for NULL, a reader handle, no attached
// reader (the frame is dropped), or a frame larger than the data area (logged,
// nothing stored).
int shm_stream_put(shm_stream *writer, shm_frame frame);
// The next unread frame: 0 with info copied, *data pointing at the bytes in
// the ring and *len their count, and the reader moves on by one; -1 with
// *len = 0 when nothing is pending; -1 for NULL. Out pointers may be NULL.
int shm_stream_get(shm_stream *reader, shm_frame_info *info, void **data, uint32_t *len);
// The same without moving on.
int shm_stream_front(shm_stream *reader, shm_frame_info *info, void **data, uint32_t *len);
// Moves on by one when a frame is pending. 0; -1 for NULL.
int shm_stream_skip(shm_stream *reader);
// Drops everything pending. 0; -1 for NULL.
int shm_stream_sync(shm_stream *reader);
// Number of pending frames; -1 for NULL.
int shm_stream_remains(shm_stream *reader);
// Attached readers of the ring; -1 for NULL.
int shm_stream_readers(shm_stream *h);
// Stores or clears the reader's frame callback. 0; -1 for NULL or a writer.
int shm_stream_info_callback_register(shm_stream *reader, shm_stream_info_callback cb);
int shm_stream_info_callback_unregister(shm_stream *reader);
