// Frame rates of the media stand-in: a frame-source channel and the encoder
// channel behind it keep exactly the pictures their rates ask for, whenever
// the encoder starts. Counted by capture time over whole seconds, so a loaded
// machine cannot change the count: a picture lost because the reader fell
// behind is counted as it was kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "imp_host.h"
#include "media_rig.h"

namespace imp_test {
namespace {

constexpr int64_t kSecondUs = 1000000;
// Pictures of the first half second after the encoder started are left out
// (the count starts on the sensor's rhythm, not at the start).
constexpr int64_t kSettleUs = kSecondUs / 2;
constexpr int kSeconds = 4;

struct RateCase {
  int sensor_fps;
  int source_fps;   // frame-source channel
  int encoder_fps;  // encoder channel
  int start_ms;     // encoder start after the frame source
  int expected_per_second;
};

void PrintTo(const RateCase &c, std::ostream *os) {
  *os << "sensor " << c.sensor_fps << ", source " << c.source_fps << ", encoder " << c.encoder_fps << " started after "
      << c.start_ms << " ms";
}

const RateCase kRates[] = {
    {20, 5, 5, 0, 5},      {20, 5, 5, 130, 5},    {20, 10, 10, 25, 10},  {20, 12, 12, 0, 12},
    {20, 12, 12, 60, 12},  {20, 15, 15, 0, 15},   {20, 15, 15, 25, 15},  {20, 15, 15, 75, 15},
    {20, 18, 18, 40, 18},  {20, 18, 18, 90, 18},  {20, 20, 20, 10, 20},
    {20, 25, 25, 0, 20},   // a channel is never faster than its sensor
    {25, 25, 25, 30, 25},  // the sensor set faster than its native rate
    {20, 20, 15, 35, 15},  // the encoder thins a faster source
    {20, 18, 12, 55, 12},
};

class FrameRateTest : public MediaRig, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateTest, PicturesByCaptureTimeMatchTheRate) {
  const RateCase &c = GetParam();
  constexpr int kW = 160, kH = 96;
  ASSERT_TRUE(bring_up());
  ASSERT_EQ(IMP_ISP_Tuning_SetSensorFPS(static_cast<uint32_t>(c.sensor_fps), 1), 0);
  IMPFSChnAttr fs = fs_attr(kW, kH, sensor_w, sensor_h, c.source_fps);
  IMPEncoderChnAttr enc;
  IMPCell src{DEV_ID_FS, 0, 0}, dst{DEV_ID_ENC, 0, 0};
  ASSERT_EQ(IMP_FrameSource_CreateChn(0, &fs), 0);
  ASSERT_EQ(IMP_Encoder_CreateGroup(0), 0);
  ASSERT_EQ(IMP_Encoder_SetDefaultParam(&enc, IMP_ENC_PROFILE_AVC_BASELINE, IMP_ENC_RC_MODE_CBR, kW, kH,
                                        static_cast<uint32_t>(c.encoder_fps), 1, 20, 1, -1, 100),
            0);
  ASSERT_EQ(IMP_Encoder_CreateChn(0, &enc), 0);
  ASSERT_EQ(IMP_Encoder_RegisterChn(0, 0), 0);
  ASSERT_EQ(IMP_System_Bind(&src, &dst), 0);
  ASSERT_EQ(IMP_FrameSource_EnableChn(0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(c.start_ms));
  ASSERT_EQ(IMP_Encoder_StartRecvPic(0), 0);

  std::vector<int64_t> times;
  Picture p;
  ASSERT_TRUE(take_one(0, p));
  const int64_t from = p.timestamp_us + kSettleUs, to = from + kSeconds * kSecondUs;
  while (p.timestamp_us < to) {
    times.push_back(p.timestamp_us);
    ASSERT_TRUE(take_one(0, p));
  }
  for (int64_t t : imp_host::encoder_lost_pictures(0)) times.push_back(t);
  std::sort(times.begin(), times.end());
  EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end()) << "a picture came twice";
  const auto in_window = std::count_if(times.begin(), times.end(), [&](int64_t t) { return t >= from && t < to; });
  EXPECT_EQ(in_window, c.expected_per_second * kSeconds);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest, ::testing::ValuesIn(kRates), [](const auto &info) {
  const RateCase &c = info.param;
  return "sensor" + std::to_string(c.sensor_fps) + "_source" + std::to_string(c.source_fps) + "_encoder" +
         std::to_string(c.encoder_fps) + "_after" + std::to_string(c.start_ms) + "ms";
});

}  // namespace
}  // namespace imp_test
