#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shm_stream.h"
#include "temp_root.h"
#include "utils_log.h"

namespace camd::test {

// A device root with the logger on the console, and helpers that make frames
// whose bytes tell where they came from.
class RingTest : public RootTest {
 protected:
  void SetUp() override { utils_log_init("/tmp/system.log", 5, 5, 0, 0); }
  void TearDown() override { utils_log_uninit(); }

  // A frame of len bytes, each (n + i) & 0xff, with frame_no n.
  static shm_frame frame(std::vector<uint8_t> &bytes, uint32_t n, uint32_t len) {
    bytes.resize(len);
    for (uint32_t i = 0; i < len; ++i) bytes[i] = uint8_t(n + i);
    shm_frame f{};
    f.info.frame_no = n;
    f.info.len = len;
    f.info.type = 96;
    f.data = bytes.data();
    f.len = len;
    return f;
  }
  static bool bytes_ok(const void *data, uint32_t n, uint32_t len) {
    const auto *p = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i < len; ++i) {
      if (p[i] != uint8_t(n + i)) return false;
    }
    return true;
  }
  static int put(shm_stream *w, uint32_t n, uint32_t len) {
    std::vector<uint8_t> bytes;
    return shm_stream_put(w, frame(bytes, n, len));
  }
};

}  // namespace camd::test
