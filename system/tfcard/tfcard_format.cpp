// Formatting the card (FAT32) on request: unmount it when mounted, format its
// partition (or the whole card) and mount it again. Runs on the caller's
// thread and takes several seconds.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "device_root.h"
#include "exec_cmd.h"
#include "prog_run.h"
#include "tfcard_handle.h"
#include "tfcard_internal.h"
#include "utils_log.h"

namespace {

constexpr int kTries = 5;

void wait_s(int s) { std::this_thread::sleep_for(std::chrono::seconds(s)); }

bool writable(const char *dev) { return access(camd::root_path(dev).c_str(), W_OK) == 0; }

}  // namespace

int tfcard_do_format() {
  LOG_I("record_tfcard_do_format");
  wait_s(1);
  exec_cmd("/bin/sync;/bin/echo 3 > /proc/sys/vm/drop_caches");
  wait_s(1);

  // The mount point and the device reach the programs as single arguments,
  // never through a shell: blanks and shell characters in the setting stay
  // part of the path.
  const std::string mount_point = camd::root_path(tfcard_path());
  int state = check_card_mount_realtime();
  if (state == 0) {
    LOG_E("no sd dev");
    return -1;
  }
  if (state == 2) {
    camd::prog_run({"fuser", "-m", mount_point});
    for (int i = 0; i < kTries; ++i) {
      if (camd::prog_run({"umount", "-l", mount_point}) == 0 && check_card_mount_realtime() == 1) {
        LOG_I("sd umount success\n");
        break;
      }
      wait_s(1);
    }
    if (check_card_mount_realtime() == 2) {
      LOG_E("umount sd error");
      return -1;
    }
  }

  const char *dev = writable("/dev/mmcblk0p1") ? "/dev/mmcblk0p1" : writable("/dev/mmcblk0") ? "/dev/mmcblk0" : nullptr;
  if (dev == nullptr) {
    LOG_E("no sd device node\n");
    return -1;
  }
  LOG_I("sd format %s\n", dev);
  camd::prog_run({"mkdosfs", "-F", "32", camd::root_path(dev)});
  wait_s(1);
  LOG_I("sd format finished\n");

  for (int i = 0; i < kTries; ++i) {
    if (camd::prog_run({"mount", "-t", "auto", camd::root_path(dev), mount_point}) == 0 &&
        check_card_mount_realtime() == 2) {
      break;
    }
    wait_s(1);
  }
  if (check_card_mount_realtime() == 2) {
    LOG_I("sd mount success");
  } else {
    LOG_E("sd mount fail");
  }
  TfcardState &s = tfcard_state();
  s.remount_count = 0;
  s.fs_checked = false;
  LOG_W("sd_card format end");
  return 0;
}
