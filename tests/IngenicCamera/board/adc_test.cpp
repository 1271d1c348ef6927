// The light-sensor ADC through the device-node seam, and the sysutils ADC
// sequence.
#include <gtest/gtest.h>

#include <string>

#include "adc_model.h"
#include "ingenic_adc.h"
#include "su_adc_host.h"
#include "temp_root.h"

namespace {

using namespace camd::host;

// Registers the ADC device model before each test. Teardown runs in reverse: the handle is closed
// while its device still exists, then the model is unregistered. It runs after tests that have
// already done either step, so both calls are made twice there.
class AdcTest : public camd::test::RootTest {
 protected:
  void SetUp() override { ASSERT_EQ(host_adc_register(), 0); }
  void TearDown() override {
    Ingenic_Adc_Handle_UnInit();
    host_adc_unregister();
    su_adc_host_fail("");
  }
};

TEST_F(AdcTest, InitSetsTheReferenceAndEnablesTheConverter) {
  EXPECT_EQ(Ingenic_Adc_Handle_Init(), 0);
  EXPECT_EQ(host_adc_vref(), 1800);
  EXPECT_TRUE(host_adc_enabled());
  EXPECT_TRUE(root.exists("/dev/jz_adc_aux_0"));
}

// The level must come back unchanged: 123456 is expected whole, not clamped to 4095. Channels 0
// and 7 give the same reading.
TEST_F(AdcTest, ReadsTheLightLevelTheModelHolds) {
  ASSERT_EQ(Ingenic_Adc_Handle_Init(), 0);
  for (int level : {0, 37, 4095, 123456}) {
    host_adc_set_level(level);
    EXPECT_EQ(Ingenic_Adc_Handle_Get(0), level);
    EXPECT_EQ(Ingenic_Adc_Handle_Get(7), level);  // one channel only
  }
}

// Another process sets the level through the level file of the device root;
// without a number there, the model's own level counts again.
TEST_F(AdcTest, LevelFileOverridesTheModelsLevel) {
  ASSERT_EQ(Ingenic_Adc_Handle_Init(), 0);
  host_adc_set_level(500);
  // The trailing newline is part of the case: the number must be read in spite of it.
  root.write(kAdcLevelFile, "42\n");
  EXPECT_EQ(Ingenic_Adc_Handle_Get(0), 42);
  root.write(kAdcLevelFile, "");
  EXPECT_EQ(Ingenic_Adc_Handle_Get(0), 500);
}

// A closed converter reads as -1, which cannot be mistaken for darkness, since 0 is a valid level.
// A second uninit still returns 0.
TEST_F(AdcTest, UninitDisablesAndLaterReadsFail) {
  ASSERT_EQ(Ingenic_Adc_Handle_Init(), 0);
  EXPECT_EQ(Ingenic_Adc_Handle_UnInit(), 0);
  EXPECT_FALSE(host_adc_enabled());
  EXPECT_EQ(Ingenic_Adc_Handle_Get(0), -1);
  EXPECT_EQ(Ingenic_Adc_Handle_UnInit(), 0);
}

TEST_F(AdcTest, MissingDeviceFailsInitAndReads) {
  // SetUp has registered the device, so it is taken away again before init tries to open it.
  host_adc_unregister();
  EXPECT_EQ(Ingenic_Adc_Handle_Init(), -1);
  EXPECT_EQ(Ingenic_Adc_Handle_Get(0), -1);
}

// These two functions return 1 for success and 0 for failure, whereas the light-sensor handle
// above uses 0 and -1.
TEST_F(AdcTest, SystemAdcEnablesBothChannelsAndExits) {
  EXPECT_EQ(Ingenic_System_ADC_Init(), 1);
  EXPECT_TRUE(su_adc_host_initialised());
  EXPECT_TRUE(su_adc_host_channel_enabled(0));
  EXPECT_TRUE(su_adc_host_channel_enabled(1));
  EXPECT_EQ(Ingenic_System_ADC_Uninit(), 1);
  EXPECT_FALSE(su_adc_host_initialised());
  EXPECT_FALSE(su_adc_host_channel_enabled(0));
  EXPECT_FALSE(su_adc_host_channel_enabled(1));
}

TEST_F(AdcTest, SystemAdcStopsAtTheFirstFailure) {
  // Failures go to the SDK's log, which writes to standard error.
  testing::internal::CaptureStderr();
  // Each block makes one named SDK call fail and expects the sequence around it to return 0. Here
  // channel 0 is the first to be enabled, so it must stay off.
  su_adc_host_fail("SU_ADC_EnableChn");
  EXPECT_EQ(Ingenic_System_ADC_Init(), 0);
  EXPECT_FALSE(su_adc_host_channel_enabled(0));
  su_adc_host_fail("SU_ADC_Exit");
  EXPECT_EQ(Ingenic_System_ADC_Uninit(), 0);
  su_adc_host_fail("SU_ADC_Init");
  EXPECT_EQ(Ingenic_System_ADC_Init(), 0);
  su_adc_host_fail("");
  // A complete init comes first, so that the uninit below has enabled channels to disable when
  // that call fails.
  ASSERT_EQ(Ingenic_System_ADC_Init(), 1);
  su_adc_host_fail("SU_ADC_DisableChn");
  EXPECT_EQ(Ingenic_System_ADC_Uninit(), 0);
  // Fetching the text also ends the capture, so it is done once, after the last failing call, and
  // all messages are searched in the one string.
  const std::string imp_log = testing::internal::GetCapturedStderr();
  EXPECT_NE(imp_log.find("[IMP][ERROR]"), std::string::npos) << imp_log;
  for (const char *line : {"SU_ADC_EnableChn(0) failed", "SU_ADC_Exit failed", "SU_ADC_Init failed",
                           "SU_ADC_DisableChn(0) failed"}) {
    EXPECT_NE(imp_log.find(line), std::string::npos) << line << "\n" << imp_log;
  }
}

}  // namespace
