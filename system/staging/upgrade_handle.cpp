// Firmware staging: the staging partition is erased and mounted at "/mnt/npc/"
// for the image; a start marks the staged image for the boot and restarts.
#include "upgrade_handle.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "device_root.h"
#include "exec_cmd.h"
#include "prog_run.h"
#include "system_cmd.h"
#include "utils_log.h"

namespace {

constexpr const char kImagePath[] = "/mnt/npc/upgrade.bin";
static_assert(sizeof kImagePath == 21);

std::atomic<bool> g_ready{false};

// One step of the preparation. A step that cannot be run fails; so does an
// erase or a mount that reports failure (the image would otherwise land in
// the bare folder). The unmount may fail: the partition need not be mounted.
bool run_step(const camd::prog_args &argv, bool status_matters) {
  int status = camd::prog_run(argv);
  return status >= 0 && (!status_matters || status == 0);
}

}  // namespace

int upgrade_handle_init(char *path) {
  using camd::root_path;
  g_ready = false;
  bool ok = path != nullptr &&
            run_step({"umount", root_path("/dev/mtdblock6"), root_path("/mnt/npc/")}, false) &&
            run_step({"flash_eraseall", root_path("/dev/mtd6")}, true) &&
            run_step({"mount", "-t", "jffs2", root_path("/dev/mtdblock6"), root_path("/mnt/npc/")}, true);
  if (!ok) {
    LOG_E("upgrade init error !");
    return -1;
  }
  LOG_W("upgrade init ok !");
  std::memcpy(path, kImagePath, sizeof kImagePath);
  g_ready = true;
  return 0;
}

int upgrade_handle_start() {
  if (!g_ready.exchange(false)) {
    LOG_E("upgrade_handle_init is not run");
    return -1;
  }
  // The boot installs the staged image when it finds this marker.
  exec_cmd("touch /mnt/config/system_upgrade");
  exec_cmd("sync");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  LOG_W("restart device to upgrade");
  return SDK_Cmd_Impl(SDK_CMD_SYSTEM_REBOOT, nullptr);
}
