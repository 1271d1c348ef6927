#pragma once
// Sizes of the four frame rings, kept in the camera capability set of app.json
// (not among its keys) and handed to the ring layer before the rings are made.
#include <cstddef>
#include <cstdint>

// Ring order of shm_stream_param::ring.
enum : int {
  SHM_STREAM_VIDEO_MAIN = 0,
  SHM_STREAM_VIDEO_SUB = 1,
  SHM_STREAM_AUDIO_MAIN = 2,
  SHM_STREAM_AUDIO_ADEC = 3,
  SHM_STREAM_RINGS = 4,
};

// Data-area bytes and frame slots of one ring.
struct shm_stream_size {
  int32_t size;
  int32_t slots;
};

// {size, slots} of "VIDEO_MAIN", "VIDEO_SUB", "AUDIO_MAIN", "AUDIO_ADEC", in that order.
struct shm_stream_param {
  shm_stream_size ring[SHM_STREAM_RINGS];
};
static_assert(sizeof(shm_stream_size) == 8);
static_assert(sizeof(shm_stream_param) == 32);
