// The board-program stand-ins on PATH: they act only inside the device root,
// record every call, and keep the root's mount table and file systems as the
// firmware would see them on the camera.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device_root.h"
#include "temp_root.h"

namespace {

using camd::test::RootTest;

// Runs a camera command line the way the firmware does (paths mapped into the
// root) and returns its exit status.
int run(const std::string &cmd) {
  int st = std::system((camd::root_cmd(cmd) + " >/dev/null 2>&1").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class StandinsTest : public RootTest {
 protected:
  std::string log() const { return root.read("/var/log/standins.log"); }
  bool mounted(const std::string &line) const {
    return root.read("/proc/mounts").find(line) != std::string::npos;
  }
};

TEST_F(StandinsTest, RebootOnlyRecordsTheRequest) {
  EXPECT_EQ(run("sleep 0; reboot -f"), 0);
  EXPECT_EQ(root.read("/var/run/reboot-request"), "reboot -f\n");
  EXPECT_EQ(log(), "reboot -f\n");
}

TEST_F(StandinsTest, EveryCallIsLoggedWithCameraPaths) {
  run("sync");
  run("umount /dev/mtdblock6 /mnt/npc/");
  run("flash_eraseall /dev/mtd6");
  run("mount -t jffs2 /dev/mtdblock6 /mnt/npc/");
  EXPECT_EQ(log(),
            "sync\n"
            "umount /dev/mtdblock6 /mnt/npc/\n"
            "flash_eraseall /dev/mtd6\n"
            "mount -t jffs2 /dev/mtdblock6 /mnt/npc/\n");
}

TEST_F(StandinsTest, WithoutADeviceRootTheyRefuse) {
  std::string bin = camd::test::TempRoot::source_dir() + "/platform/host/bin/";
  for (const char *prog : {"reboot", "sync", "mount", "umount", "flash_eraseall", "mkdosfs", "fuser"}) {
    std::string cmd = "env -u CAMD_ROOT " + bin + prog + " -f /dev/mtd6 /mnt/npc >/dev/null 2>&1";
    int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0) << prog;
  }
  EXPECT_FALSE(root.exists("/var/run/reboot-request"));
}

TEST_F(StandinsTest, FreshRootHasTheStagingPartitionMounted) {
  EXPECT_TRUE(mounted("/dev/mtdblock6 /mnt/npc jffs2 rw,"));
  EXPECT_TRUE(root.exists("/dev/mtd6"));
  EXPECT_NE(root.read("/proc/stat").rfind("cpu  ", 0), std::string::npos);
}

// The staging sequence: the old image is gone after the erase, the partition is
// mounted again, and files written then survive an unmount and a remount.
TEST_F(StandinsTest, EraseEmptiesTheStagingFileSystem) {
  root.write("/mnt/npc/upgrade.bin", "old image");
  EXPECT_EQ(run("umount /dev/mtdblock6 /mnt/npc/"), 1);  // the second target is no longer mounted
  EXPECT_FALSE(mounted("/dev/mtdblock6"));
  EXPECT_FALSE(root.exists("/mnt/npc/upgrade.bin"));
  EXPECT_EQ(run("flash_eraseall /dev/mtd6"), 0);
  EXPECT_EQ(run("mount -t jffs2 /dev/mtdblock6 /mnt/npc/"), 0);
  EXPECT_TRUE(mounted("/dev/mtdblock6 /mnt/npc jffs2 rw,"));
  EXPECT_FALSE(root.exists("/mnt/npc/upgrade.bin"));

  root.write("/mnt/npc/upgrade.bin", "new image");
  EXPECT_EQ(run("umount /mnt/npc"), 0);
  EXPECT_FALSE(root.exists("/mnt/npc/upgrade.bin"));
  EXPECT_EQ(run("mount -t jffs2 /dev/mtdblock6 /mnt/npc"), 0);
  EXPECT_EQ(root.read("/mnt/npc/upgrade.bin"), "new image");
}

TEST_F(StandinsTest, MountPointFilesHideUnderAMount) {
  root.write("/dev/mmcblk0p1", "");
  root.write("/mnt/sd/own.txt", "own");
  root.write("/mnt/sd/.hidden", "own too");
  EXPECT_EQ(run("mount -t auto /dev/mmcblk0p1 /mnt/sd"), 0);
  EXPECT_TRUE(mounted("/dev/mmcblk0p1 /mnt/sd vfat rw,relatime 0 0"));
  EXPECT_FALSE(root.exists("/mnt/sd/own.txt"));
  EXPECT_FALSE(root.exists("/mnt/sd/.hidden"));
  root.write("/mnt/sd/card.txt", "card");
  root.write("/mnt/sd/.card", "card too");
  EXPECT_EQ(run("umount -l /mnt/sd"), 0);
  EXPECT_EQ(root.read("/mnt/sd/own.txt"), "own");
  EXPECT_EQ(root.read("/mnt/sd/.hidden"), "own too");
  EXPECT_FALSE(root.exists("/mnt/sd/card.txt"));
  EXPECT_FALSE(root.exists("/mnt/sd/.card"));
  EXPECT_EQ(run("mount /dev/mmcblk0p1 /mnt/sd"), 0);
  EXPECT_EQ(root.read("/mnt/sd/.card"), "card too");
}

TEST_F(StandinsTest, MountFailuresAsOnTheBoard) {
  struct Case {
    const char *cmd;
    int status;
  } cases[] = {
      {"mount -t vfat /dev/mmcblk0p1 /mnt/npc", 255},     // no such device
      {"mount -t jffs2 /dev/mtdblock6 /mnt/nowhere", 255},  // no mount point
      {"mount -t jffs2 /dev/mtdblock6 /mnt/npc", 255},      // already mounted there
      {"umount /mnt/config", 1},                           // not mounted
      {"flash_eraseall /dev/mtd9", 1},                      // no such partition
  };
  for (const auto &c : cases) EXPECT_EQ(run(c.cmd), c.status) << c.cmd;
}

TEST_F(StandinsTest, RemountChangesOnlyTheAccessMode) {
  root.write("/dev/mmcblk0p1", "");
  root.write("/mnt/sd/.keep", "");
  ASSERT_EQ(run("mount -o ro /dev/mmcblk0p1 /mnt/sd"), 0);
  EXPECT_TRUE(mounted("/dev/mmcblk0p1 /mnt/sd vfat ro,relatime 0 0"));
  EXPECT_EQ(run("mount -o rw,remount /mnt/sd"), 0);
  EXPECT_TRUE(mounted("/dev/mmcblk0p1 /mnt/sd vfat rw,relatime 0 0"));
  EXPECT_TRUE(mounted("/dev/mtdblock6 /mnt/npc jffs2 rw,relatime 0 0"));
}

// A card image made by mkfs.fat: its files show at the mount and go back into
// the image at the unmount (not from a read-only mount); an image without a
// FAT file system does not mount; mkdosfs formats it, but not while mounted.
TEST_F(StandinsTest, CardImagesHoldTheirFiles) {
  const std::string img = root.host("/dev/mmcblk0p1");
  ASSERT_EQ(std::system(("truncate -s 40M '" + img + "'").c_str()), 0);
  root.write("/mnt/sd/.keep", "");
  EXPECT_EQ(run("mount -t vfat /dev/mmcblk0p1 /mnt/sd"), 255);  // no file system yet
  EXPECT_EQ(run("mkdosfs -F 32 /dev/mmcblk0p1"), 0);
  ASSERT_EQ(run("mount -t auto /dev/mmcblk0p1 /mnt/sd"), 0);
  EXPECT_TRUE(mounted("/dev/mmcblk0p1 /mnt/sd vfat rw,relatime,"));
  EXPECT_EQ(run("mkdosfs -F 32 /dev/mmcblk0p1"), 1);  // mounted
  root.write("/mnt/sd/DCIM/a b.jpg", "picture");
  EXPECT_EQ(run("umount /mnt/sd"), 0);
  EXPECT_FALSE(root.exists("/mnt/sd/DCIM"));
  EXPECT_TRUE(root.exists("/mnt/sd/.keep"));

  ASSERT_EQ(run("mount -o ro /dev/mmcblk0p1 /mnt/sd"), 0);
  EXPECT_EQ(root.read("/mnt/sd/DCIM/a b.jpg"), "picture");
  root.write("/mnt/sd/lost.txt", "not written");
  EXPECT_EQ(run("umount -l /dev/mmcblk0p1"), 0);
  ASSERT_EQ(run("mount /dev/mmcblk0p1 /mnt/sd"), 0);
  EXPECT_FALSE(root.exists("/mnt/sd/lost.txt"));
  EXPECT_EQ(run("umount /mnt/sd"), 0);

  EXPECT_EQ(run("mkdosfs -F 32 /dev/mmcblk0p1"), 0);
  ASSERT_EQ(run("mount /dev/mmcblk0p1 /mnt/sd"), 0);
  EXPECT_FALSE(root.exists("/mnt/sd/DCIM"));
}

// Mount points are written to the table with the kernel's escapes.
TEST_F(StandinsTest, MountPointsWithBlanksAreEscaped) {
  root.write("/dev/mmcblk0p1", "");
  root.write("/mnt/my card/.keep", "");
  const std::string dir = root.host("/mnt/my card");
  std::string cmd = "mount -t vfat '" + root.host("/dev/mmcblk0p1") + "' '" + dir + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(mounted("/dev/mmcblk0p1 /mnt/my\\040card vfat rw,relatime 0 0"));
  ASSERT_EQ(std::system(("umount '" + dir + "'").c_str()), 0);
  EXPECT_FALSE(mounted("mmcblk0p1"));
}

// fuser names the processes working inside a mount point and signals none.
TEST_F(StandinsTest, FuserListsProcessesUsingTheMountPoint) {
  root.write("/mnt/sd/.keep", "");
  EXPECT_EQ(run("fuser -m /mnt/sd"), 1);
  const std::string dir = root.host("/mnt/sd");
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) == 0) pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  std::string out;
  for (int i = 0; i < 200 && out.find(std::to_string(child)) == std::string::npos; ++i) {
    usleep(20000);
    FILE *p = popen(camd::root_cmd("fuser -m /mnt/sd").c_str(), "r");
    char buf[256] = {};
    out = p != nullptr && fgets(buf, sizeof buf, p) != nullptr ? buf : "";
    if (p != nullptr) pclose(p);
  }
  EXPECT_NE(out.find(std::to_string(child)), std::string::npos) << out;
  EXPECT_EQ(run("fuser -k -m /mnt/sd"), 2);
  EXPECT_EQ(kill(child, 0), 0);  // still there
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(StandinsTest, EraseFillsThePartitionWithOnes) {
  root.write("/dev/mtd6", std::string(4096, 'x'));
  EXPECT_EQ(run("flash_eraseall /dev/mtd6"), 0);
  EXPECT_EQ(root.read("/dev/mtd6"), std::string(4096, '\xff'));
}

}  // namespace
