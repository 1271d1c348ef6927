#pragma once
// Argument helpers of the console's commands.
#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "sim_options.h"

namespace camd::recsim {

// "0x..." or decimal that fits 32 bits.
inline bool arg_u32(const std::string &text, uint32_t *out) {
  uint64_t v = 0;
  if (!parse_number(text, &v) || v > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace camd::recsim
