#pragma once
// One NV12 picture as it moves through the stand-in's pipeline, and the pool
// its buffers come from.
#include <imp/imp_common.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "frame_rate.h"

namespace imp_host {

struct Frame {
  int width = 0;
  int height = 0;
  int64_t timestamp_us = 0;  // capture time on the media clock
  int64_t monotonic_us = 0;  // the same on the machine's monotonic clock
  uint32_t number = 0;       // sensor picture number
  FrameRate rate{};          // pictures a second of the flow it belongs to (its frame-source channel's)
  std::vector<uint8_t> data;  // width x height luma, then width x height / 2 chroma

  Frame() = default;
  Frame(int w, int h) : width(w), height(h), data(nv12_size(w, h)) {}

  static size_t nv12_size(int w, int h) { return static_cast<size_t>(w) * h * 3 / 2; }
  uint8_t *luma() { return data.data(); }
  const uint8_t *luma() const { return data.data(); }
  uint8_t *chroma() { return data.data() + static_cast<size_t>(width) * height; }
  const uint8_t *chroma() const { return data.data() + static_cast<size_t>(width) * height; }
};

using FramePtr = std::shared_ptr<const Frame>;

// A w x h picture whose pixels are left as they are (the caller writes them
// all). Its buffer comes from a pool and goes back there when the last holder
// drops the picture, so a running flow of pictures allocates nothing, and
// never touches fresh pages, once its first pictures went round.
std::shared_ptr<Frame> make_frame(int w, int h);

// A pooled copy of a picture, pixels and description.
std::shared_ptr<Frame> copy_frame(const Frame &src);

// The API's description of a picture (its address, size, capture time).
IMPFrameInfo frame_info(const Frame &f);

// Nearest-neighbour scale of an NV12 picture into dst (dw x dh, both even).
void scale_nv12(const Frame &src, uint8_t *dst, int dw, int dh);

}  // namespace imp_host
