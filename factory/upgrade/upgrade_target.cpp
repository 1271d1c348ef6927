// The targets of an uploaded image. Every program runs without a shell: the
// image's name and version never reach a command line as shell text.
#include "upgrade_target.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "device_root.h"
#include "flashenv.h"
#include "prog_run.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "upgrade.h"
#include "upgrade_packet.h"
#include "upgrade_version.h"
#include "utils_log.h"

namespace {


// A program of the flash writing; it fails when it cannot run or reports
// failure, so a partition is never recorded as written when it was not.
bool run(const camd::prog_args &argv) { return camd::prog_run(argv) == 0; }

// Erases the partition, copies the staged image into it, records the version
// under key and restarts.
int flash_partition(const char *path, const char *mtd, const char *key, const char *version) {
  using camd::root_path;
  if (!run({"flash_eraseall", root_path(mtd)}) || !run({"flashcp", root_path(path), root_path(mtd)})) {
    LOG_E("flashcp %s %s failed", path, mtd);
    return 0;
  }
  if (vd_api_flashenv_write(key, version, 0, 0) < 0) return 0;
  std::printf("flashcp file success\n");
  std::fflush(stdout);
  SDK_Cmd_Impl(SDK_CMD_SYSTEM_REBOOT, nullptr);
  return 1;
}

}  // namespace

int WriteFileToMemory(const char *path, const void *data, int size) {
  std::FILE *f = std::fopen(path, "wb+");
  if (f == nullptr) {
    std::perror("fopen\n");
    return 0;
  }
  std::printf("WriteFileToMemory start ....\n");
  const auto *p = static_cast<const uint8_t *>(data);
  int left = size;
  bool ok = true;
  for (int n = 0; n < UPGRADE_STAGING_CHUNKS && left > 0 && ok; n++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int chunk = left < UPGRADE_STAGING_CHUNK ? left : UPGRADE_STAGING_CHUNK;
    ok = std::fwrite(p, 1, static_cast<size_t>(chunk), f) == static_cast<size_t>(chunk);
    p += chunk;
    left -= chunk;
  }
  ok = std::fclose(f) == 0 && ok;
  if (left > 0) {
    std::printf("WriteFileToMemory err = %d Left to Write.(count = %d)\n", left, 0);
    return 0;
  }
  return ok ? 1 : 0;
}

int UpdateAppToPartition(const char *path) {
  char target[64] = {};
  if (SDK_Cmd_Impl(SDK_CMD_SYSTEM_UPGRADE_INIT, target) != 0) return 0;
  if (camd::prog_run({"cp", camd::root_path(path), camd::root_path(target)}) != 0) return 0;
  // Marks the staged image and restarts; on the camera it does not return.
  if (SDK_Cmd_Impl(SDK_CMD_SYSTEM_UPGRADE_START, nullptr) != 0) return 0;
  return 1;
}

int UpdateFwToPartition(const char *path, const char *version) {
  return flash_partition(path, "/dev/mtd3", "vsquashfs", version);
}

int UpdateKernelToPartition(const char *path, const char *version) {
  return flash_partition(path, "/dev/mtd2", "vkernel", version);
}

int UpdateUbootToPartition(const char *path, const char *version) {
  return flash_partition(path, "/dev/mtd0", "vuboot", version);
}

const char *upgrade_complete(const uint8_t *image, int size, const char *file_name) {
  const std::string staging = camd::root_path(FACTURE_UPGRADE_STAGING);
  char name[128] = {};
  std::memcpy(name, file_name, sizeof name - 1);
  std::string version;
  const upgrade_version_kind kind = upgrade_version_of(name, &version);
  if (kind == upgrade_version_kind::none) return nullptr;
  LOG_W("=====upentver is %s======", version.c_str());
  LOG_W("=====fileName is %s======", name);
  if (kind != upgrade_version_kind::good) {
    LOG_E("image version %s refused", version.c_str());
    return "upgrade failed";
  }
  if (WriteFileToMemory(staging.c_str(), image, size) == 0) {
    ::unlink(staging.c_str());
    return "upgrade failed";
  }
  int done;
  if (std::strstr(name, "upgrade") != nullptr)
    done = UpdateAppToPartition(FACTURE_UPGRADE_STAGING);
  else if (std::strstr(name, "rootfs") != nullptr && std::strstr(name, "squashfs") != nullptr)
    done = UpdateFwToPartition(FACTURE_UPGRADE_STAGING, version.c_str());
  else if (std::strstr(name, "uImage") != nullptr)
    done = UpdateKernelToPartition(FACTURE_UPGRADE_STAGING, version.c_str());
  else if (std::strstr(name, "u-boot") != nullptr)
    done = UpdateUbootToPartition(FACTURE_UPGRADE_STAGING, version.c_str());
  else
    done = 0;
  if (done == 1) return "upgrade successful";
  // A failed upload leaves no image behind that something could take for one.
  ::unlink(staging.c_str());
  return "upgrade failed";
}
