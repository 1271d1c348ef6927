#pragma once
// Pictures as a viewer sees them: encoded streams and JPEG files decoded by
// ffmpeg into RGB.
#include <cstdint>
#include <string>
#include <vector>

#include "temp_root.h"

namespace camd::test {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows one after the other

  bool empty() const { return rgb.empty(); }
  const uint8_t *at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  // Luma of the pixel (0..255).
  int luma(int x, int y) const {
    const uint8_t *p = at(x, y);
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
  }
};

// The last picture of the file (a camera path of the root) decoded by ffmpeg;
// format is ffmpeg's input format ("h264", "hevc"; nullptr: by content).
// The picture must be width x height; empty when it cannot be decoded.
RgbPicture decode_last_picture(const TempRoot &root, const std::string &file, const char *format, int width,
                               int height);

// ffprobe's "codec,width,height" of the file's first video stream.
std::string probe_picture(const TempRoot &root, const std::string &file);

}  // namespace camd::test
