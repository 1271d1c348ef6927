// The host board's boot: its steps, and the RF driver loaded by it.
#include <gtest/gtest.h>

#include <string>

#include "board_boot.h"
#include "boot_steps.h"
#include "devnode_host.h"
#include "host_kernel.h"
#include "temp_root.h"

namespace camd::test {
namespace {

TEST_F(RootTest, BootLoadsTheRfDriverWithTheWatchdog) {
  board_boot();
  board_boot();  // once per process
  EXPECT_TRUE(kernel::module_loaded("vantrx"));
  for (const char *node : {"/dev/vantrx_spi", "/dev/vantrx_spi.video", "/dev/vantrx_spi.audio",
                           "/dev/vantrx_spi.smsg", "/dev/watchdog", "/dev/jz_adc_aux_0", "/dev/motor"}) {
    EXPECT_TRUE(devnode::has_model(node)) << node;
  }
  // "cat /proc/vantrx/info" works under the device root.
  EXPECT_EQ(root.read("/proc/vantrx/info").rfind("\nVANTRX Info [0.1.6]\n", 0), 0u) << root.read("/proc/vantrx/info");
  EXPECT_EQ(kernel::rmmod("vantrx"), 0);
}

TEST(BootSteps, RunInOrderWithNames) {
  auto steps = board::boot_steps();
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_STREQ(steps[0].name, "watchdog");
  EXPECT_STREQ(steps[1].name, "vantrx");
  EXPECT_STREQ(steps[2].name, "adc");
  EXPECT_STREQ(steps[3].name, "motor");
}

}  // namespace
}  // namespace camd::test
