// The loud-sound detector: the threshold of each sensitivity level, the
// sustain time between two reports, its thread and its refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_test_support.h"
#include "fake_board.h"
#include "ingenic_audio_detect.h"
#include "thread_names.h"

namespace camd::test {
namespace {

using namespace std::chrono_literals;

struct Report {
  int kind;
  uint32_t time;
  int value;
};

std::mutex g_mu;
std::vector<Report> g_reports;

void on_sound(int kind, uint32_t time, int value) {
  std::lock_guard lock(g_mu);
  g_reports.push_back({kind, time, value});
}

std::vector<Report> reports() {
  std::lock_guard lock(g_mu);
  return g_reports;
}

class SoundDetect : public RootTest {
 protected:
  SoundDetect() {
    {
      std::lock_guard lock(g_mu);
      g_reports.clear();
    }
    info.enable = 1;
    info.sustain = 3;
    info.sensitivity = 3;
    const int32_t db[5] = {55, 40, 32, 17, 7};
    std::copy(db, db + 5, info.voice_dB);
    EXPECT_EQ(ingenic_audio_detect_init(&info), 0);
    Ingenic_Audio_DetectCall_Set(on_sound);
  }
  ~SoundDetect() override {
    ingenic_audio_detect_stop();
    Ingenic_Audio_DetectCall_Set(nullptr);
  }
  // Waits for the thread's check of this level against this threshold.
  bool checked(int level, int threshold) {
    const std::string line = "voice_db:" + std::to_string(level) + " detect_db " + std::to_string(threshold);
    return wait_until([&] { return log.contains(line); }, 10s);
  }

  LogCapture log{root};
  audio_detect_info info{};
};

// A level at the threshold of the sensitivity is loud, one below is not
// (the default table: 55, 40, 32, 17, 7 dB for levels 1 to 5).
TEST_F(SoundDetect, LevelAtTheThresholdOfTheSensitivityIsLoud) {
  struct Case {
    int sensitivity, level, threshold;
    bool loud;
  };
  const Case cases[] = {{3, 32, 32, true}, {3, 31, 32, false}, {1, 55, 55, true},
                        {1, 54, 55, false}, {5, 7, 7, true},   {5, 6, 7, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    info.sensitivity = c.sensitivity;
    Ingenic_Set_VoicedB(c.level);
    const size_t before = reports().size();
    ASSERT_EQ(ingenic_audio_detect_start(), 0);
    ASSERT_TRUE(checked(c.level, c.threshold)) << log.text();
    // The report comes from the same check, before its pause.
    if (c.loud) {
      ASSERT_TRUE(wait_until([&] { return reports().size() == before + 1; }, 5s));
    }
    ASSERT_EQ(ingenic_audio_detect_stop(), 0);
    EXPECT_EQ(reports().size(), before + (c.loud ? 1 : 0));
  }
  EXPECT_TRUE(log.contains("current sensivity level 5,voice_dB 7")) << log.text();
}

// With sustain 3 a sound that stays loud is reported on every second check
// at most, with the kind 4 and the sustain time.
TEST_F(SoundDetect, ContinuousSoundIsReportedOncePerSustainTime) {
  Ingenic_Set_VoicedB(60);
  ASSERT_EQ(ingenic_audio_detect_start(), 0);
  ASSERT_TRUE(wait_until([] { return reports().size() >= 3; }, 20s)) << log.text();
  ASSERT_EQ(ingenic_audio_detect_stop(), 0);
  const std::vector<Report> r = reports();
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].kind, 4);
    EXPECT_EQ(r[i].value, 3);
    if (i > 0) {
      EXPECT_GE(r[i].time - r[i - 1].time, 2u) << i;
    }
  }
  EXPECT_TRUE(log.contains("sound detect done func ")) << log.text();
}

// A level above 100 cannot come from a frame: it is not stored, and the
// level before it stays in force.
TEST_F(SoundDetect, LevelAbove100IsNotStored) {
  Ingenic_Set_VoicedB(20);
  Ingenic_Set_VoicedB(101);
  ASSERT_EQ(ingenic_audio_detect_start(), 0);
  ASSERT_TRUE(checked(20, 32)) << log.text();
  ASSERT_EQ(ingenic_audio_detect_stop(), 0);
  Ingenic_Set_VoicedB(100);
  ASSERT_EQ(ingenic_audio_detect_start(), 0);
  ASSERT_TRUE(checked(100, 32)) << log.text();
  EXPECT_TRUE(wait_until([] { return reports().size() == 1; }, 5s));
}

TEST_F(SoundDetect, SecondStartLeavesOneThread) {
  ASSERT_EQ(Ingenic_Audio_Detect_start(), 0);
  ASSERT_EQ(Ingenic_Audio_Detect_start(), 0);
  EXPECT_TRUE(log.contains("already start")) << log.text();
  ASSERT_TRUE(wait_until([] { return threads_named("sound detect") >= 1; }, 5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(threads_named("sound detect"), 1u);
  ASSERT_EQ(ingenic_audio_detect_stop(), 0);
  EXPECT_EQ(threads_named("sound detect"), 0u);
  EXPECT_TRUE(log.contains("Ingenic_SoundDetect_Proc end")) << log.text();
  // And it starts again.
  ASSERT_EQ(Ingenic_Audio_Detect_start(), 0);
  ASSERT_TRUE(wait_until([] { return threads_named("sound detect") == 1; }, 5s));
}

// A sensitivity out of range is refused and the threshold stays, also when
// the record holds it at start.
TEST_F(SoundDetect, SensitivityOutOfRangeKeepsTheThreshold) {
  for (int bad : {0, 6, -1}) EXPECT_EQ(Ingenic_Audio_Sensitivity_Set(bad), -1) << bad;
  EXPECT_TRUE(log.contains("unkown sensitivity_level:6")) << log.text();
  EXPECT_EQ(Ingenic_Audio_Sensitivity_Set(2), 0);
  EXPECT_TRUE(log.contains("Ingenic_Audio_Sensitivity_Set sensitivity:2, voice_dB:40")) << log.text();
  info.sensitivity = 9;
  Ingenic_Set_VoicedB(45);
  ASSERT_EQ(ingenic_audio_detect_start(), 0);
  ASSERT_TRUE(checked(45, 40)) << log.text();
  EXPECT_TRUE(log.contains("unkown sensitivity_level:9")) << log.text();
  EXPECT_EQ(ingenic_audio_detect_init(nullptr), -1);
  EXPECT_TRUE(log.contains("ingenic_audio_detect_init erro")) << log.text();
}

}  // namespace
}  // namespace camd::test
