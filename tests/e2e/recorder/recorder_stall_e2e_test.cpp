// camd held still for a few seconds (every thread stopped, as a machine that
// stalls a process does): the recorder's master stops hearing it and loses
// the link, while the camera's own link never dropped. Afterwards the
// recorder and the camera agree on the camera's session: the recorder shows
// it logged in, and the frames it records come from a logged-in camera.
#include <gtest/gtest.h>
#include <signal.h>

#include "recorder_e2e_fixture.h"
#include "wait_until.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

TEST_F(RecorderEndToEnd, AfterCamdStoodStillRecorderAndCameraAgreeOnTheSession) {
  start_camd();
  ASSERT_TRUE(wait_logins(1, 120s)) << root.read("/tmp/camd-1.out");
  ASSERT_TRUE(wait_streamed(2000, 120s)) << root.read("/var/recorder/events.log");

  ASSERT_EQ(kill(camd_->pid(), SIGSTOP), 0);
  // Held past the master's link time-out.
  const bool lost = wait_until([&] { return !recorder_->stats().link_up; }, 30s, 100ms);
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(kill(camd_->pid(), SIGCONT), 0);
  ASSERT_TRUE(lost) << root.read("/var/recorder/events.log");

  // Video the camera sends after the stall: it sends media only while it is
  // logged in, so the recorder must show it logged in (whether it kept the
  // session or the camera logged in again).
  const uint64_t before = recorder_->stats().media.video_frames;
  ASSERT_TRUE(wait_until([&] { return recorder_->stats().media.video_frames >= before + 30; }, 120s, 100ms))
      << root.read("/var/recorder/events.log");
  const recsim::RecorderStats s = recorder_->stats();
  EXPECT_TRUE(s.link_up);
  EXPECT_TRUE(s.logged_in) << "frames of a camera shown as not logged in\n"
                           << root.read("/var/recorder/events.log");
  // And it stays so while the camera streams on.
  const uint64_t recorded = s.media.recorded_video;
  ASSERT_TRUE(wait_until([&] { return recorder_->stats().media.recorded_video >= recorded + 20; }, 120s, 100ms));
  EXPECT_TRUE(recorder_->stats().logged_in) << root.read("/var/recorder/events.log");
}

}  // namespace
}  // namespace camd::test
