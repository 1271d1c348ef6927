/*
 * Checks how camera paths are turned into paths under a root folder: root_path maps one path,
 * camera_path takes the root off again, and root_cmd finds and maps the paths inside a shell
 * command line. The first test expects text to pass through unchanged when CAMD_ROOT is unset. The
 * others take the fixture's root path as the prefix their results must carry.
 */
#include "device_root.h"

#include <gtest/gtest.h>

#include "temp_root.h"

namespace camd {
namespace {

using test::RootTest;

TEST(DeviceRootCamera, PathsUnchangedWithoutRoot) {
  // A value inherited from the shell would turn the mapping on.
  unsetenv("CAMD_ROOT");
  EXPECT_FALSE(on_host());
  EXPECT_EQ(root_path("/mnt/config/json/app.json"), "/mnt/config/json/app.json");
  EXPECT_EQ(root_cmd("rm /tmp/*.upload.log"), "rm /tmp/*.upload.log");
}

TEST_F(RootTest, MapsAbsolutePathsOnly) {
  const std::string r = root.path();
  struct Case {
    const char *in;
    std::string out;
  } cases[] = {
      {"/mnt/config/json/app.json", r + "/mnt/config/json/app.json"},
      {"/dev/watchdog", r + "/dev/watchdog"},
      {"relative/file", "relative/file"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(root_path(c.in), c.out) << c.in;
  // A path that is already under the root is not mapped twice.
  EXPECT_EQ(root_path(root_path("/tmp/a")), r + "/tmp/a");
  EXPECT_EQ(camera_path(r + "/tmp/a"), "/tmp/a");
  EXPECT_EQ(camera_path("/elsewhere/x"), "/elsewhere/x");
}

// A camera folder counts only at the start of a path and as a whole name: it is mapped after a
// space, a > or a quote, while /tmpfoo and a/tmp/b stay.
TEST_F(RootTest, MapsCameraPathsInsideCommandLines) {
  const std::string r = root.path();
  struct Case {
    const char *in;
    std::string out;
  } cases[] = {
      {"rm /tmp/*.upload.log", "rm " + r + "/tmp/*.upload.log"},
      {"/opt/ipnc/VD_Factory_Tools -r mac", r + "/opt/ipnc/VD_Factory_Tools -r mac"},
      {"echo x >/tmp/f;cat \"/etc/TZ\"", "echo x >" + r + "/tmp/f;cat \"" + r + "/etc/TZ\""},
      {"mount -t vfat /dev/mmcblk0p1 /mnt/sd", "mount -t vfat " + r + "/dev/mmcblk0p1 " + r + "/mnt/sd"},
      {"ifconfig wlan0 up", "ifconfig wlan0 up"},
      {"/bin/sh -c true", "/bin/sh -c true"},
      {"ls /tmpfoo /mntx", "ls /tmpfoo /mntx"},
      {"a/tmp/b", "a/tmp/b"},
  };
  for (const auto &c : cases) EXPECT_EQ(root_cmd(c.in), c.out) << c.in;
  EXPECT_EQ(root_cmd(root_cmd("cat /tmp/x")), "cat " + r + "/tmp/x");
}

// Programs named by absolute path are the root's own only where the root holds
// them; otherwise the machine's.
TEST_F(RootTest, MapsProgramsTheRootHolds) {
  // /proc/x is mapped though no such file was made, unlike /bin/echo, which stays because the root
  // does not hold it.
  const std::string r = root.path();
  root.write("/sbin/wdtool", "#!/bin/sh\n");
  root.write("/bin/helper/x", "");  // a folder, not a program
  struct Case {
    const char *in;
    std::string out;
  } cases[] = {
      {"/sbin/wdtool -s;/bin/echo 3 > /proc/x", r + "/sbin/wdtool -s;/bin/echo 3 > " + r + "/proc/x"},
      {"a=/sbin/wdtool", "a=" + r + "/sbin/wdtool"},
      {"/sbin/wdtoolx", "/sbin/wdtoolx"},
      {"/bin/helper", "/bin/helper"},
      {"/usr/sbin/wdtool", "/usr/sbin/wdtool"},
  };
  for (const auto &c : cases) EXPECT_EQ(root_cmd(c.in), c.out) << c.in;
}

TEST_F(RootTest, PopulatedRootHasCameraFolders) {
  for (const char *d : {"/mnt/config/json", "/tmp", "/dev", "/proc", "/etc", "/sys/class/gpio"}) {
    EXPECT_TRUE(root.exists(d)) << d;
  }
}

}  // namespace
}  // namespace camd
