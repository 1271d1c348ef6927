#pragma once
#include <gtest/gtest.h>

#include <string>

#include "temp_root.h"
#include "utils_log.h"
#include "wall_clock.h"

namespace camd::test {

// A fresh device root with the clock at 2024-03-05 07:08:09 UTC and the time
// zone CST-8 (15:08:09 local); the logger is shut down after each case.
class LogTest : public RootTest {
 protected:
  static constexpr const char *kLog = "/tmp/system.log";
  static constexpr int64_t kNowMs = 1709622489000LL;

  void SetUp() override {
    root.write("/etc/TZ", "CST-8\n");
    ASSERT_EQ(wall_set_ms(kNowMs), 0);
  }
  void TearDown() override { utils_log_uninit(); }

  std::string log_text() const { return root.read(kLog); }
};

}  // namespace camd::test
