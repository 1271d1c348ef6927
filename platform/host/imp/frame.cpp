/*
 * Resizes NV12 pictures by picking the nearest source pixel, and describes a picture in the API's
 * terms without copying its pixels.
 */
#include "frame.h"

#include <cstring>

namespace imp_host {

void scale_nv12(const Frame &src, uint8_t *dst, int dw, int dh) {
  if (dw == src.width && dh == src.height) {
    std::memcpy(dst, src.data.data(), Frame::nv12_size(dw, dh));
    return;
  }
  // The source column for each output column, worked out once for all rows: from 1920 to 640 wide,
  // column 2 reads column 6.
  std::vector<int> xmap(dw);
  for (int x = 0; x < dw; ++x) xmap[x] = static_cast<int>(static_cast<int64_t>(x) * src.width / dw);
  for (int y = 0; y < dh; ++y) {
    const uint8_t *row = src.luma() + static_cast<size_t>(y * static_cast<int64_t>(src.height) / dh) * src.width;
    uint8_t *out = dst + static_cast<size_t>(y) * dw;
    for (int x = 0; x < dw; ++x) out[x] = row[xmap[x]];
  }
  uint8_t *cdst = dst + static_cast<size_t>(dw) * dh;
  for (int y = 0; y < dh / 2; ++y) {
    int sy = static_cast<int>(static_cast<int64_t>(y) * (src.height / 2) / (dh / 2));
    const uint8_t *row = src.chroma() + static_cast<size_t>(sy) * src.width;
    uint8_t *out = cdst + static_cast<size_t>(y) * dw;
    for (int x = 0; x < dw / 2; ++x) {
      // Chroma reuses the luma map at half scale, so U and V move as a pair: there, pair 1 reads
      // source pair 3, bytes 6 and 7.
      int sx = xmap[2 * x] / 2;
      out[2 * x] = row[2 * sx];
      out[2 * x + 1] = row[2 * sx + 1];
    }
  }
}

IMPFrameInfo frame_info(const Frame &f) {
  IMPFrameInfo i{};
  i.index = static_cast<int>(f.number % 16);
  i.width = static_cast<uint32_t>(f.width);
  i.height = static_cast<uint32_t>(f.height);
  i.pixfmt = PIX_FMT_NV12;
  i.size = static_cast<uint32_t>(f.data.size());
  // A borrowed address, good only while the frame is held.
  i.virAddr = reinterpret_cast<uintptr_t>(f.data.data());
  i.timeStamp = f.timestamp_us;
  return i;
}

}  // namespace imp_host
