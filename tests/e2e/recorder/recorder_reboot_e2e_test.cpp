// The recorder's hold on the camera: a recorder that falls silent, and one
// that sends a "RESET" heartbeat, both reboot the camera; started again, the
// camera logs in again.
#include <gtest/gtest.h>

#include "recorder_e2e_fixture.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

TEST_F(RecorderEndToEnd, ASilentRecorderRebootsTheCamera) {
  start_camd();
  ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
  ASSERT_TRUE(wait_streamed(1000, 120s));
  recorder_->set_heartbeats(false);
  // 71 link-supervision passes of about 300 ms without a packet.
  ASSERT_TRUE(wait_reboot(240s)) << root.read("/tmp/camd-1.out");
  EXPECT_NE(root.read("/tmp/camd-1.out").find("heartbeat timeout:71"), std::string::npos);
  recorder_->set_heartbeats(true);
  start_camd();
  EXPECT_TRUE(wait_logins(2, 120s)) << root.read("/tmp/camd-2.out");
}

TEST_F(RecorderEndToEnd, AResetHeartbeatRebootsTheCamera) {
  start_camd();
  ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
  recorder_->send_reset();
  ASSERT_TRUE(wait_reboot(120s)) << root.read("/tmp/camd-1.out");
  EXPECT_NE(root.read("/tmp/camd-1.out").find("NVR_Rf_Heartbeat Reset!"), std::string::npos);
  start_camd();
  EXPECT_TRUE(wait_logins(2, 120s)) << root.read("/tmp/camd-2.out");
}

}  // namespace
}  // namespace camd::test
