// Firmware staging: init erases and mounts the staging partition and names the
// image path; start marks the image and asks the system module to reboot.
#include "upgrade_handle.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "system_cmd.h"
#include "temp_root.h"
#include "utils_log.h"

namespace camd::test {
namespace {

using ::testing::HasSubstr;

std::atomic<int> g_reboots{0};
int count_reboot(int, void *) {
  ++g_reboots;
  return 0;
}

class UpgradeHandleTest : public RootTest {
 protected:
  void SetUp() override {
    g_reboots = 0;
    utils_log_init("/tmp/system.log", LOG_LEVEL_TRACE, LOG_LEVEL_TRACE, 1, 1 << 20);
    sdk_cmd_register(SDK_CMD_SYSTEM_REBOOT, count_reboot, 1);
  }
  void TearDown() override {
    sdk_cmd_unregister(SDK_CMD_SYSTEM_REBOOT);
    utils_log_uninit();
  }
  std::string calls() const { return root.read("/var/log/standins.log"); }
  std::string log() const { return root.read("/tmp/system.log"); }
};

TEST_F(UpgradeHandleTest, InitPreparesAnEmptyStagingPartition) {
  root.write("/mnt/npc/upgrade.bin", "old image");
  char path[64];
  std::memset(path, 'x', sizeof path);
  ASSERT_EQ(upgrade_handle_init(path), 0);
  EXPECT_STREQ(path, "/mnt/npc/upgrade.bin");
  EXPECT_EQ(path[21], 'x');  // 20 characters and the terminator, nothing more
  EXPECT_EQ(calls(),
            "umount /dev/mtdblock6 /mnt/npc/\n"
            "flash_eraseall /dev/mtd6\n"
            "mount -t jffs2 /dev/mtdblock6 /mnt/npc/\n");
  EXPECT_FALSE(root.exists("/mnt/npc/upgrade.bin"));
  EXPECT_THAT(root.read("/proc/mounts"), HasSubstr("/dev/mtdblock6 /mnt/npc jffs2 rw,"));
  EXPECT_THAT(log(), HasSubstr("!WARN [upgrade_handle_init]"));
  EXPECT_THAT(log(), HasSubstr("]upgrade init ok !\n"));
}

TEST_F(UpgradeHandleTest, StartBeforeInitIsRefused) {
  EXPECT_EQ(upgrade_handle_start(), -1);
  EXPECT_THAT(log(), HasSubstr("ERROR [upgrade_handle_start]"));
  EXPECT_THAT(log(), HasSubstr("]upgrade_handle_init is not run\n"));
  EXPECT_FALSE(root.exists("/mnt/config/system_upgrade"));
  EXPECT_EQ(g_reboots, 0);
}

TEST_F(UpgradeHandleTest, StartMarksTheImageAndRebootsOncePerInit) {
  char path[32];
  ASSERT_EQ(upgrade_handle_init(path), 0);
  EXPECT_EQ(upgrade_handle_start(), 0);
  EXPECT_TRUE(root.exists("/mnt/config/system_upgrade"));
  EXPECT_THAT(calls(), HasSubstr("\nsync\n"));
  EXPECT_THAT(log(), HasSubstr("]restart device to upgrade\n"));
  EXPECT_EQ(g_reboots, 1);
  EXPECT_EQ(upgrade_handle_start(), -1);
  EXPECT_EQ(g_reboots, 1);
}

// An erase or a mount that fails leaves no staging partition for the image:
// init fails (and a start is refused) instead of handing out the bare folder.
TEST_F(UpgradeHandleTest, FailedEraseOrMountFailsInit) {
  for (const char *missing : {"/dev/mtd6", "/dev/mtdblock6"}) {
    SCOPED_TRACE(missing);
    char ok_path[32];
    ASSERT_EQ(upgrade_handle_init(ok_path), 0);  // ready before the failing init
    std::filesystem::remove(root.host(missing));
    char path[32] = "untouched";
    EXPECT_EQ(upgrade_handle_init(path), -1);
    EXPECT_STREQ(path, "untouched");
    EXPECT_THAT(log(), HasSubstr("]upgrade init error !\n"));
    EXPECT_EQ(upgrade_handle_start(), -1);
    root.write(missing, "");
  }
  EXPECT_EQ(upgrade_handle_init(nullptr), -1);
  EXPECT_EQ(g_reboots, 0);
}

}  // namespace
}  // namespace camd::test
