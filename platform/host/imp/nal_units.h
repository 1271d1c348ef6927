#pragma once
// Splitting an Annex B byte stream into its NAL units.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imp_host {

struct NalUnit {
  size_t offset;  // of the start code
  size_t length;  // start code included
  int type;       // H.264: 5 bits; H.265: 6 bits
};

// Units in order; bytes before the first start code are ignored.
std::vector<NalUnit> split_annexb(const uint8_t *data, size_t size, bool hevc);

}  // namespace imp_host
