// The mount-table check of the card and the repair of a read-only mount.
#include <fcntl.h>
#include <mntent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device_root.h"
#include "file_utils.h"
#include "prog_run.h"
#include "tfcard_internal.h"
#include "utils_log.h"

namespace {

constexpr const char *kMountTable = "/proc/mounts";
constexpr const char *kCardDevices[] = {"/dev/mmcblk0", "/dev/mmcblk0p1", "/dev/mmcblk1"};
// Lower by one than the periodic check's limit of 4: the fourth remount clears mounted, and the
// periodic checks pause at that same count.
constexpr int kMaxRemounts = 3;
constexpr size_t kOptionsMax = 127;

bool is_card_device(const char *dev) {
  for (const char *d : kCardDevices)
    if (std::strcmp(dev, d) == 0) return true;
  return false;
}

bool card_device_exists() { return is_file_exist("/dev/mmcblk0") == 0 || is_file_exist("/dev/mmcblk1") == 0; }

// A FAT boot sector: the 0x55AA signature and the type text of FAT12/16 or FAT32.
bool fat_boot_sector(const unsigned char *b) {
  // Only the first three letters are compared, so FAT12, FAT16 and FAT32 all pass. The caller must
  // supply a full 512 bytes.
  return b[510] == 0x55 && b[511] == 0xAA && (std::memcmp(b + 54, "FAT", 3) == 0 || std::memcmp(b + 82, "FAT", 3) == 0);
}

}  // namespace

int Mtdblock_CheckMount(const char *path) {
  if (path == nullptr) return -1;
  FILE *f = setmntent(camd::root_path(kMountTable).c_str(), "r");
  if (f == nullptr) {
    LOG_E("Failed to read mtab file, error [%s]", std::strerror(errno));
    return -1;
  }
  // getmntent decodes the kernel's escapes, so a mount point with blanks
  // compares as it is written in the settings.
  mntent entry{};
  char buf[1024];
  // Zero-filled and one byte larger than the copy limit, since strncpy adds no terminator when it
  // cuts a long option list.
  char options[kOptionsMax + 1] = {};
  bool found = false;
  while (getmntent_r(f, &entry, buf, sizeof buf) != nullptr) {
    // Device and mount point must both match exactly; a trailing slash in path would prevent a
    // match. The first matching entry decides.
    if (!is_card_device(entry.mnt_fsname) || std::strcmp(entry.mnt_dir, path) != 0) continue;
    std::strncpy(options, entry.mnt_opts, kOptionsMax);
    found = true;
    break;
  }
  endmntent(f);
  if (!found) return -1;
  if (std::strstr(options, "rw") != nullptr) return 0;

  LOG_E("sd card read only, remount!");
  // The outcome is not examined here. This call still returns -1, and the next one reads the table
  // afresh and gives 0 if the remount worked.
  camd::prog_run({"mount", "-o", "rw,remount", camd::root_path(path)});
  TfcardState &s = tfcard_state();
  // Counts 1 to 3 leave mounted to the caller; from 4 on it is cleared here as well.
  if (++s.remount_count > kMaxRemounts) s.mounted = 0;
  return -1;
}

// Looks at the device nodes first, then at the mount table, and updates the shared words on the
// way. A read-only card gives 1 now and 2 on a later call once its remount has taken effect.
int check_card_mount_realtime() {
  TfcardState &s = tfcard_state();
  if (!card_device_exists()) {
    s.present = 0;
    s.mounted = 0;
    return 0;
  }
  s.present = 1;
  const std::string path = tfcard_path();
  if (Mtdblock_CheckMount(path.c_str()) == 0) {
    s.mounted = 1;
    return 2;
  }
  s.mounted = 0;
  return 1;
}

void tfcard_fs_hint() {
  TfcardState &s = tfcard_state();
  // The exchange lets just one of several simultaneous callers through. The flag is set before the
  // device is opened, so a failed open also uses up the one look for this card.
  if (s.fs_checked.exchange(true)) return;
  const char *dev = is_file_exist("/dev/mmcblk0p1") == 0 ? "/dev/mmcblk0p1" : "/dev/mmcblk0";
  const int fd = open(camd::root_path(dev).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  unsigned char sector[512];
  const ssize_t n = read(fd, sector, sizeof sector);
  close(fd);
  // A short read counts as no FAT and falls through to the message.
  if (n == static_cast<ssize_t>(sizeof sector) && fat_boot_sector(sector)) return;
  LOG_E("sd card %s holds no FAT file system: it cannot be mounted until it is formatted", dev);
}
