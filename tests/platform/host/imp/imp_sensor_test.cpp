// The synthetic sensor on a host that falls behind: like a real sensor it
// never makes a picture late. The pictures due while its thread could not
// run are dropped and counted, and the first picture after the hold is one
// due at most a period before it was made.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "imp_host.h"
#include "media.h"
#include "media_rig.h"
#include "wait_until.h"

namespace imp_test {
namespace {

constexpr int kFps = 20;
constexpr int64_t kPeriodUs = 1000000 / kFps;

class SensorTest : public MediaRig {};

TEST_F(SensorTest, PicturesDueWhileTheHostIsHeldAreDroppedNotMadeLate) {
  ASSERT_TRUE(bring_up());
  ASSERT_EQ(IMP_ISP_Tuning_SetSensorFPS(kFps, 1), 0);
  ASSERT_TRUE(make_stream(0, IMP_ENC_PROFILE_AVC_BASELINE, 160, 96, kFps, kFps));
  Picture p;
  ASSERT_TRUE(take_one(0, p));
  const uint64_t dropped_before = imp_host::sensor_dropped_pictures();

  // A reader takes every picture as it comes, so the encoder always has room.
  std::mutex mu;
  std::vector<int64_t> taken;
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    Picture q;
    while (reading) {
      if (!take_one(0, q, 200)) continue;
      std::lock_guard lock(mu);
      taken.push_back(q.timestamp_us);
    }
  });

  // The host falls behind: the sensor's thread cannot take the media lock
  // for a second.
  int64_t held_from = 0, held_to = 0;
  {
    imp_host::Media &m = imp_host::media();
    std::lock_guard lock(m.mu);
    held_from = m.now_us();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    held_to = m.now_us();
  }
  const int64_t due = (held_to - held_from) / kPeriodUs;
  auto past_hold = [&] {
    std::lock_guard lock(mu);
    return std::count_if(taken.begin(), taken.end(), [&](int64_t t) { return t >= held_to; }) >= 3;
  };
  const bool back = camd::test::wait_until(past_hold, std::chrono::seconds(30), std::chrono::milliseconds(20));
  reading = false;
  reader.join();
  ASSERT_TRUE(back) << "the sensor never came back";

  // A picture captured inside [held_from, held_to - period] could only have
  // been made late.
  for (int64_t t : taken)
    EXPECT_FALSE(t >= held_from && t <= held_to - kPeriodUs)
        << "a picture due " << (t - held_from) / 1000 << " ms into the " << (held_to - held_from) / 1000
        << " ms hold was made after it";
  const uint64_t dropped = imp_host::sensor_dropped_pictures() - dropped_before;
  EXPECT_GE(dropped, static_cast<uint64_t>(due - 2));

  // The encoder counts the pictures it would have taken as lost.
  int64_t lost_in_hold = 0;
  for (int64_t t : imp_host::encoder_lost_pictures(0))
    if (t > held_from && t < held_to - kPeriodUs) ++lost_in_hold;
  EXPECT_GE(lost_in_hold, due - 2);
}

}  // namespace
}  // namespace imp_test
