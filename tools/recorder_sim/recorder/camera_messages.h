#pragma once
// The camera's messages as the recorder reads them: the code head, then the
// protobuf body of the message the code names, decoded into one line of text
// for the event log.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace camd::recsim {

struct CameraMessage {
  int32_t code = 0;
  std::string text;           // what the event log says
  bool decoded = false;       // the body decoded as the code's message
  std::string dev_version;    // of a login
};

// The payload of a message packet (code head and body). nullopt when it is
// shorter than a code head.
std::optional<CameraMessage> read_camera_message(std::span<const uint8_t> payload);
// A motion-area report as "motion areas: 8 16 0 0 0 128 (cells 3 12 47)":
// the elements as sent, then the cell numbers their bits name.
std::string motion_areas_text(const uint32_t *area_map, size_t n);

}  // namespace camd::recsim
