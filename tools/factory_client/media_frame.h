#pragma once
// Media messages (command 9): a frame head of seven big-endian words and the
// frame's bytes in the "Data" item.
#include <cstdint>
#include <optional>
#include <string>

#include "factory_message.h"

namespace camd::factory {

struct MediaFrame {
  bool audio = false;    // "Type" "Audio"; else "Video"
  uint32_t kind = 0;     // video: 1 key frame, 2 other; audio 50
  uint32_t media = 0;    // 1 video, 2 audio
  uint32_t length = 0;   // as the camera announced it
  uint32_t rate = 0;
  uint32_t pts_ms = 0;
  uint32_t codec = 0;
  uint32_t extra = 0;
  std::string bytes;     // the frame
};

// The frame of a media message; nothing when it is not one or is malformed.
std::optional<MediaFrame> media_frame(const FactoryMessage &m);

}  // namespace camd::factory
