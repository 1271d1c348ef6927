/*
 * Obtains and gives back the memory behind a ring, choosing by kind between a counted heap block
 * found by name in a map and an attached System V segment. Another kind yields NULL. The map and
 * its counts have no lock of their own, so a caller must hold attach_lock across region_acquire
 * and region_release.
 */
#include "shm_region.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmap.h"
#include "utils_log.h"

namespace camd::ring {
namespace {

// One kind 2 region as the map holds it.
struct region_entry {
  char key[64];
  void *region;
  int size;
  int refcount;
};

std::mutex g_attach;
cmap g_regions{};  // created on first use, under g_attach

cmap *regions() {
  if (g_regions.head == nullptr) cmap_init(&g_regions);
  return &g_regions;
}

void *process_acquire(const char *name, int bytes) {
  cmap *map = regions();
  auto *e = static_cast<region_entry *>(cmap_pkey_find(map, name));
  if (e != nullptr) {
    // A size mismatch is refused before the count rises, so the failed caller owes no release.
    if (e->size != bytes) {
      LOG_E("ring %s has %d bytes, asked for %d", name, e->size, bytes);
      return nullptr;
    }
    ++e->refcount;
    return e->region;
  }
  e = static_cast<region_entry *>(std::calloc(1, sizeof(region_entry)));
  void *region = std::calloc(1, size_t(bytes));
  if (e == nullptr || region == nullptr) {
    std::free(e);
    std::free(region);
    return nullptr;
  }
  std::strncpy(e->key, name, sizeof(e->key) - 1);
  e->region = region;
  e->size = bytes;
  e->refcount = 1;
  // The map gets the entry's own copy of the key, because the caller's name sits in a handle that
  // may be freed before the region.
  if (cmap_pkey_insert(map, e->key, e) != 0) {
    LOG_E("cmap_pkey_insert %s error", name);
    std::free(region);
    std::free(e);
    return nullptr;
  }
  return region;
}

void process_release(const char *name) {
  cmap *map = regions();
  auto *e = static_cast<region_entry *>(cmap_pkey_find(map, name));
  if (e == nullptr) return;
  --e->refcount;
  LOG_W("map key:%s ref_count:%d", name, e->refcount);
  if (e->refcount > 0) return;
  // Erase first: the key is part of the entry freed below.
  cmap_pkey_erase(map, name);
  std::free(e->region);
  std::free(e);
}

// A segment shared between processes, keyed by the file "." + name in the
// current folder.
void *sysv_acquire(const char *name, int bytes) {
  std::string path = std::string(".") + name;
  // ftok needs the file to exist, not to be open. With O_EXCL a file already there makes open
  // fail, which is only logged, and the key is derived all the same.
  int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    int err = errno;
    LOG_W("open name:%s error errno:%d %s", path.c_str(), err, strerror(err));
  } else {
    close(fd);
  }
  key_t key = ftok(path.c_str(), 103);
  int id = key == -1 ? -1 : shmget(key, size_t(bytes), IPC_CREAT | 0666);
  if (id < 0) {
    int err = errno;
    LOG_E("shmget errno:%d %s", err, strerror(err));
    return nullptr;
  }
  void *region = shmat(id, nullptr, 0);
  if (region == reinterpret_cast<void *>(-1)) {
    int err = errno;
    LOG_E("shmat failed errno:%d %s", err, strerror(err));
    return nullptr;
  }
  shmid_ds ds{};
  if (shmctl(id, IPC_STAT, &ds) == 0) {
    LOG_I("shm_nattch:%d", int(ds.shm_nattch));
    // A count of one means this attachment is the only one, so leftover contents are cleared; with
    // more, the parties already attached keep their data.
    if (ds.shm_nattch == 1) std::memset(region, 0, size_t(bytes));
  }
  return region;
}

}  // namespace

std::unique_lock<std::mutex> attach_lock() { return std::unique_lock<std::mutex>(g_attach); }

void *region_acquire(const char *name, int bytes, int kind) {
  if (kind == 1) return sysv_acquire(name, bytes);
  if (kind == 2) return process_acquire(name, bytes);
  return nullptr;
}

void region_release(const char *name, void *region, int kind) {
  if (kind == 1) {
    shmdt(region);
  } else if (kind == 2) {
    process_release(name);
  }
}

}  // namespace camd::ring
